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
// markup in a page. Recorded: the value comes from a recording (SetRecordedOption). Raises what
// SetOption raises.
void SetPlainOption(std::string_view Key, std::string_view Value, bool Recorded = false);

// The processors the program may run on (its affinity), at least 1.
unsigned AvailableProcessors();

// The folders an export writes in, and those it created, so that those it leaves empty (an export
// that failed before its first file) are taken away again when this goes.
//
// Two exports may share a folder that one of them created: the one that created it must not take
// it away, empty, while the other is about to write its first file there. Each folder an export
// writes in is held with a shared lock (flock) on the folder itself, taken once the folder is known
// to be the one at its path; a folder is removed only by the export that created it (its own mkdir
// made it), only when it is empty, and only while no other export holds it (an exclusive lock
// taken without waiting). An export whose folder was removed before it held it makes it again.
// Where locks are not to be had (some network file systems), nothing is removed.
class TCreatedFolders {
 public:
  TCreatedFolders() = default;
  TCreatedFolders(const TCreatedFolders&) = delete;
  TCreatedFolders& operator=(const TCreatedFolders&) = delete;
  ~TCreatedFolders();

  // Creates Dir and the folders above it that are missing, and holds Dir until this goes; raises
  // Exception("cannot create the folder ...") when that fails.
  void Create(const std::filesystem::path& Dir);

 private:
  // A folder this export's own mkdir made: its path, and a descriptor of the folder itself (-1
  // when it could not be opened: then it is left alone).
  struct TMade {
    std::filesystem::path Path;
    int Descriptor = -1;
  };
  std::vector<TMade> Made;
  std::vector<int> Holds;  // the folders written in, each held with a shared lock
  // Makes Dir's missing folders, noting those this export made; false when a folder above Dir
  // vanished while they were made.
  bool MakeFolders(const std::filesystem::path& Dir);
};

}  // namespace velto
