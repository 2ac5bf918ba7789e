#include "registry/export_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

#include "formats/web/web_page.h"
#include "platform/classlib/text_routines.h"
#include <velto/exceptions.h>
#include <velto/module.h>
#include <velto/option_setter.h>

namespace velto {

namespace fs = std::filesystem;

std::string_view TokenOf(const TExportFilterClass& Class) {
  const TModuleFormat* f = FindModuleFormat(Class);
  return f ? f->Format.Token : std::string_view();
}

std::vector<TFormat> RegisteredFormats() {
  std::vector<TFormat> formats;
  for (const TExportFilterClass* c : ExportFilterLibrary.Filters())
    if (std::string_view token = TokenOf(*c); !token.empty()) formats.push_back({token, c});
  return formats;
}

std::string RegisteredList() {
  std::string s;
  for (const TFormat& f : RegisteredFormats()) s += std::string(f.Token) + ", ";
  return s + "or all";
}

const TExportFilterClass* FindRegistered(std::string_view Token) {
  const TModuleFormat* f = FindModuleFormat(Token);
  return f && ExportFilterLibrary.Contains(f->Class) ? &f->Class : nullptr;
}

std::string LowerExtension(const TExportFilterClass& Class) {
  std::string ext(Class.Extension);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

namespace {
// The web pages' titles and link texts: HTML text to the library, which writes them into the pages
// as they are.
constexpr std::string_view HTMLTextOptions[] = {"html.prevlinktext", "html.nextlinktext", "html.title",
                                                "css2.prevlinktext", "css2.nextlinktext", "css2.title"};
}  // namespace

void SetPlainOption(std::string_view Key, std::string_view Value, bool Recorded) {
  if (std::none_of(std::begin(HTMLTextOptions), std::end(HTMLTextOptions),
                   [&](std::string_view k) { return SameText(k, Key); })) {
    if (Recorded)
      SetRecordedOption(Key, Value);
    else
      SetOption(Key, Value);
    return;
  }
  std::string html;
  AppendHTMLEscaped(html, Value, false);
  SetOption(Key, html);
}

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// What holding a folder came to.
constexpr int NotThere = -1;  // it is not at its path (any more): make it again
constexpr int NotHeld = -2;   // it cannot be opened or locked here: written in without a hold

// The folder at Dir, opened and held with a shared lock once it is known to be the folder at Dir
// still (an export that removed it had the exclusive lock until it was gone).
int HoldFolder(const fs::path& Dir) {
  const int fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? NotThere : NotHeld;
  // An export holds its exclusive lock only while it removes the folder, for microseconds; a lock
  // that another program keeps longer is not waited for: the folder is then written in unheld.
  int locked = -1;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    locked = ::flock(fd, LOCK_SH | LOCK_NB);
    if (locked == 0 || errno != EWOULDBLOCK) break;
    ::usleep(1000);
  }
  struct stat held = {};
  struct stat now = {};
  if (::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::stat(Dir.c_str(), &now) == 0 &&
      now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
    if (locked == 0) return fd;
    ::close(fd);
    return NotHeld;
  }
  ::close(fd);
  return NotThere;
}

}  // namespace

bool TCreatedFolders::MakeFolders(const fs::path& Dir) {
  std::vector<fs::path> chain;  // Dir and the folders above it, Dir first
  for (fs::path d = Dir; !d.empty(); d = d.parent_path()) {
    chain.push_back(d);
    if (d == d.parent_path()) break;  // the root
  }
  for (auto d = chain.rbegin(); d != chain.rend(); ++d) {
    if (::mkdir(d->c_str(), 0777) == 0) {
      Made.push_back({*d, ::open(d->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)});
      continue;
    }
    int error = errno;
    if (error == ENOENT) return false;  // a folder above it was just removed
    struct stat st = {};
    if (error == EEXIST) {
      if (::stat(d->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) continue;
        error = ENOTDIR;
      } else {
        error = errno;
        if (error == ENOENT) return false;  // it was there, and was just removed
      }
    }
    throw Exception("cannot create the folder \"" + Dir.string() + "\": " + std::strerror(error));
  }
  return true;
}

void TCreatedFolders::Create(const fs::path& Dir) {
  // Another export may remove a folder it made between our making and our holding it; each time,
  // it is made again. An endless run of such removals would need as many exports failing in turn.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!MakeFolders(Dir)) continue;
    const int fd = HoldFolder(Dir);
    if (fd == NotThere) continue;
    if (fd >= 0) Holds.push_back(fd);
    return;
  }
  throw Exception("cannot create the folder \"" + Dir.string() +
                  "\": other programs removed it each time it was made");
}

TCreatedFolders::~TCreatedFolders() {
  // Our own holds go first: they would keep our exclusive locks from being had.
  for (int fd : Holds) ::close(fd);
  // The deepest first; rmdir fails, harmlessly, on a folder that is not empty. A folder another
  // export holds is left to it: that export is about to write in it.
  std::sort(Made.begin(), Made.end(), [](const TMade& A, const TMade& B) {
    return std::distance(A.Path.begin(), A.Path.end()) > std::distance(B.Path.begin(), B.Path.end());
  });
  for (const TMade& d : Made) {
    if (d.Descriptor < 0) continue;
    struct stat made = {};
    struct stat now = {};
    if (::flock(d.Descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(d.Descriptor, &made) == 0 &&
        ::lstat(d.Path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
      ::rmdir(d.Path.c_str());
    ::close(d.Descriptor);
  }
}

}  // namespace velto
