// The class library's exception classes. Every failure of the module is one of these, carrying a
// message that names what failed and on which file.
#pragma once

#include <stdexcept>
#include <string>

namespace velto {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The printing exception: raised by the writers with "File Error: " and the page file's name.
class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be created.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A write to a file or stream failed or was short.
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// A call of the engine's interface out of order (TextOut before NewPage, Finish before Start): the
// message names the call and the state the filter was in. Nothing of the job changes.
class ECallOrder : public Exception {
 public:
  using Exception::Exception;
};

// A value does not fit the range of its destination.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace velto
