// The words of the recording reader's messages: texts as a message shows them, what a JSON syntax
// error means, and where a text cut short or a string left open went wrong.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velto::recording {

// Text from the recording as a message shows it: on one line, and cut after about 40 bytes.
std::string Printable(std::string_view Text);
// Printable text in double quotes.
std::string Quoted(std::string_view Text);
// "a", "b" or "c", with Last ("or", "and") before the last name.
std::string ListOf(std::span<const std::string_view> Names, std::string_view Last);

// A JSON type as a message names it: "an array", "a number", "true or false", ...
std::string_view TypeName(simdjson::ondemand::json_type Type);
// What a syntax error of the JSON means.
std::string JsonProblem(simdjson::error_code Error);

// Whether Text ends with an object or array still open, as a recording cut short does.
bool EndsOpen(std::string_view Text);
// The same over a text given in parts, in order.
class TOpenEndFinder {
 public:
  void Feed(std::string_view Part);
  bool EndsOpen() const { return InString || Depth > 0; }

 private:
  std::int64_t Depth = 0;
  bool InString = false;
  bool Escape = false;
};
// Where the string starts that a text leaves open: the first one that runs into a line end (JSON
// strings hold none), or the last one opened; null when every string is closed.
const char* UnclosedStringAt(std::string_view Text);
// Where the first control character inside a string is (JSON strings hold them only escaped, as
// \t or \u0009); null when there is none.
const char* ControlInStringAt(std::string_view Text);

// The two searches above over a text given in parts, in order: Offset() is then the place found,
// counted from the start of the first part, or None.
class TStringFaultFinder {
 public:
  enum class EFault { UnclosedString, ControlInString };
  static constexpr std::uint64_t None = ~std::uint64_t{0};

  explicit TStringFaultFinder(EFault Fault) : Fault(Fault) {}
  // Returns false once the place is found: the rest of the text cannot move it.
  bool Feed(std::string_view Part);
  std::uint64_t Offset() const;

 private:
  const EFault Fault;
  std::uint64_t At = 0;  // the offset of the next byte
  bool InString = false;
  bool Escape = false;
  std::uint64_t Start = None;  // of the string open
  std::uint64_t Found = None;
};
// The place of the first character that is not white space, for messages about the root.
const char* FirstToken(std::string_view Text);

// What invalid UTF-8 in a recording is called.
constexpr std::string_view InvalidUtf8Problem = "invalid UTF-8: a recording's text must be UTF-8";

// The UTF-8 byte order mark, skipped at the start of a recording.
constexpr std::string_view Bom = "\xEF\xBB\xBF";

// A recording that starts with the byte order mark of another encoding: what every reader says of
// it, or "" when Start (the first bytes of the recording, four are enough) has none.
std::string ForeignEncodingProblem(std::string_view Start);

// The most text the JSON parser takes at once (4 GB): a document held whole, a line of a stream.
constexpr std::uint64_t TextLimit = simdjson::SIMDJSON_MAXSIZE_BYTES;
// What a document that is not a file and is longer than TextLimit is told.
std::string HeldTextTooLongProblem();
// What a line of a stream longer than TextLimit is told.
std::string LineTooLongProblem();
// What a page of a document file longer than TextLimit is told.
std::string PageTooLongProblem();

}  // namespace velto::recording
