// A recording in the stream form, made as it is read from a Python dict whose "pages" is an
// iterable: the header line first, then one line a page, each page pulled from the iterable only
// when the reader needs it.
#pragma once

#include <pybind11/pybind11.h>

#include <streambuf>
#include <string>

namespace velto::python {

// A read-only stream buffer over the lines of a recording's stream form. The buffer holds one
// line at a time, so memory stays flat whatever the number of pages.
//
// It is read with the GIL released: each underflow takes the GIL to pull the next page and to turn
// it into JSON, and gives it back before returning. A Python exception raised there (by the
// iterable, or by json.dumps) leaves as pybind11::error_already_set.
class TPageStreamBuf : public std::streambuf {
 public:
  // Header: the recording without its pages; Pages: the iterable of page dicts. Both are taken with
  // the GIL held.
  TPageStreamBuf(const pybind11::dict& Header, const pybind11::iterable& Pages);
  // Takes the GIL to release the Python objects.
  ~TPageStreamBuf() override;

  TPageStreamBuf(const TPageStreamBuf&) = delete;
  TPageStreamBuf& operator=(const TPageStreamBuf&) = delete;

 protected:
  int_type underflow() override;

 private:
  // Fills Line with the next line; false after the last page. Needs the GIL.
  bool NextLine();

  pybind11::object Dumps;  // json.dumps
  pybind11::object HeaderJson;
  pybind11::iterator Pages;
  bool HeaderSent = false;
  bool Ended = false;
  std::size_t PageIndex = 0;  // of the next page, for the messages
  std::string Line;
};

// The JSON text of Value as the recording reader reads it: UTF-8, one line, NaN and Infinity
// written as Python writes them (the reader rejects them with its own message); a value that JSON
// has not (a veltofilters.Picture, a Decimal) goes through the function set by SetJsonDefault. A
// value that has no place in a recording (bytes, a set, any other object) raises TypeError naming
// where it is in the caller's data: Path, the place of Value itself ("pages[3]"; empty: the
// recording). Needs the GIL.
std::string ToJson(const pybind11::object& Dumps, const pybind11::handle& Value,
                   const std::string& Path = {});

// The function json.dumps calls for a value it cannot write, set once at import.
void SetJsonDefault(pybind11::object Default);

}  // namespace velto::python
