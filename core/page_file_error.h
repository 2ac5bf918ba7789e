// The failure of a page file, told one way by every writer of page files (web pages, pictures):
// "File Error: ", the page file's name, ": " and what went wrong.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <velto/exceptions.h>

namespace velto {

// What went wrong in Message, a failure of the file Name: the text after the quoted name where the
// message names the file itself ("Cannot write to file \"out/RPT0001.HTM\": No space left on
// device" gives "No space left on device"), otherwise the whole message.
std::string_view FailureCause(std::string_view Message, std::string_view Name);

// EPrinter with "File Error: ", Name, ": " and the cause of Cause (FailureCause of its message).
EPrinter PageFileError(const std::string& Name, const std::exception& Cause);

// Raises PageFileError of the exception being handled, nested in it so that it stays attached:
// only from a handler.
[[noreturn]] void ThrowPageFileError(const std::string& Name);

}  // namespace velto
