// What the Excel workbook writer needs of libxlsxwriter beyond its calls: its version, for programs'
// version texts, and the messages it prints itself, held back.
#pragma once

#include <cstdio>
#include <string>

namespace velto {

// The version the library itself reports ("1.1.4").
const char* XlsxWriterVersion();

// A file of no name in the system's temporary folder (TMPDIR, else /tmp), open for reading and
// writing: for a workbook whose job file cannot be written as a zip file is (a pipe). -1 with errno
// set when it cannot be made.
int OpenUnnamedFile();

// While it lives, what libxlsxwriter prints on standard error itself ("[ERROR] workbook_close():
// ... System error = No space left on device") is held back, so that the user reads one message,
// the writer's own, with the cause the library told. The library prints to the C stream stderr,
// which is pointed at a buffer meanwhile (the C++ streams keep the real one); anything else
// printed there in that time, which is not the library's, is passed on at the end. One at a time in
// the process: a second waits for the first to end.
class TBookMessages {
 public:
  TBookMessages();
  ~TBookMessages();
  TBookMessages(const TBookMessages&) = delete;
  TBookMessages& operator=(const TBookMessages&) = delete;

  // Ends the holding back and returns the system's reason of the library's last error ("No space
  // left on device"), or empty when it told none.
  std::string Finish();

 private:
  std::FILE* Held = nullptr;
  std::FILE* Real = nullptr;
  char* Text = nullptr;
  std::size_t Size = 0;
  bool Locked = false;
};

}  // namespace velto
