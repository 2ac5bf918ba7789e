/*
 * Words a page file's failure so that the file's name is told once, with the original exception
 * kept nested.
 */
#include "core/page_file_error.h"

namespace velto {

std::string_view FailureCause(std::string_view Message, std::string_view Name) {
  const std::string quoted = "\"" + std::string(Name) + "\": ";
  const std::size_t at = Message.find(quoted);
  // A message with nothing after the quoted name stays whole rather than become empty.
  if (at == std::string_view::npos || at + quoted.size() == Message.size()) return Message;
  return Message.substr(at + quoted.size());
}

EPrinter PageFileError(const std::string& Name, const std::exception& Cause) {
  return EPrinter("File Error: " + Name + ": " + std::string(FailureCause(Cause.what(), Name)));
}

void ThrowPageFileError(const std::string& Name) {
  try {
    // Rethrown to learn its type; with no exception being handled this would terminate.
    throw;
  } catch (const std::exception& e) {
    std::throw_with_nested(PageFileError(Name, e));
  } catch (...) {
    std::throw_with_nested(EPrinter("File Error: " + Name + ": unknown failure"));
  }
}

}  // namespace velto
