// What the programs that run exports by the formats' names share (the command and the Python
// module): the registered formats and their names, the extension of their files, plain-text
// options, and the folders an export creates.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <velto/filter_library.h>

namespace velto {

// A registered format: its name (html, pdf, ...) and its writer's class.
struct TFormat {
  std::string_view Token;
  const TExportFilterClass* Class;
};

// The name of the format whose writer is Class; empty for a class not of the module.
std::string_view TokenOf(const TExportFilterClass& Class);

// The formats registered now, in registration order.
std::vector<TFormat> RegisteredFormats();

// "wk1, wq1, ..., png, or all": the names a program takes, for messages.
std::string RegisteredList();

// The registered format named Token (letter case ignored); null when there is none.
const TExportFilterClass* FindRegistered(std::string_view Token);

// The extension of Class's files, in lower case, without the dot.
std::string LowerExtension(const TExportFilterClass& Class);

// Sets option Key to Value taken as plain text: where the writers take HTML (the web pages'
// titles and link texts), its &, < and > are escaped, so that it shows as given and never becomes
// markup in a page. Raises what SetOption raises.
void SetPlainOption(std::string_view Key, std::string_view Value);

// The processors the program may run on (its affinity), at least 1.
unsigned AvailableProcessors();

// The folders an export created, so that those it leaves empty (an export that failed before its
// first file) are taken away again when this goes.
class TCreatedFolders {
 public:
  TCreatedFolders() = default;
  TCreatedFolders(const TCreatedFolders&) = delete;
  TCreatedFolders& operator=(const TCreatedFolders&) = delete;
  ~TCreatedFolders();

  // Creates Dir and the folders above it that are missing; raises Exception("cannot create the
  // folder ...") when that fails.
  void Create(const std::filesystem::path& Dir);

 private:
  std::vector<std::filesystem::path> Created;
};

}  // namespace velto
