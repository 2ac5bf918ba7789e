#include "platform/classlib/streams.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include <velto/exceptions.h>

namespace velto {

namespace {
std::string Reason(int Error) { return std::strerror(Error); }

// The names of the temporary files being written, in fixed memory so that a signal handler can
// remove them: a slot is taken by setting Used, and its name is complete before it is.
struct TTempSlot {
  std::atomic<bool> Used{false};
  std::atomic<bool> Named{false};
  char Path[4096];
};
// Enough for every file a command writes at once: the page images keep two pages a thread in
// flight, each in a temporary file.
constexpr int TempSlotCount = 1024;
TTempSlot TempSlots[TempSlotCount];

int TakeSlot(const std::string& Path) {
  if (Path.size() >= sizeof(TempSlots[0].Path)) return -1;
  for (int i = 0; i < TempSlotCount; ++i) {
    bool expected = false;
    if (!TempSlots[i].Used.compare_exchange_strong(expected, true)) continue;
    std::memcpy(TempSlots[i].Path, Path.c_str(), Path.size() + 1);
    TempSlots[i].Named.store(true);
    return i;
  }
  return -1;  // too many at once: such a file is still removed by its stream, only not on a signal
}

void ReleaseSlot(int Slot) {
  if (Slot < 0) return;
  TempSlots[Slot].Named.store(false);
  TempSlots[Slot].Used.store(false);
}

// The eight hexadecimal digits of a temporary file's name, from the system's random source: a name
// that nobody can guess, so that nobody can be waiting at it. (O_EXCL refuses a name that exists,
// a link included, whatever the digits; unguessable digits also keep a name from being taken.)
std::string RandomDigits() {
  std::uint32_t n = 0;
  if (::getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) n = std::random_device{}();
  char hex[8];
  for (int i = 7; i >= 0; --i, n >>= 4) hex[i] = "0123456789abcdef"[n & 15];
  return std::string(hex, 8);
}

// The folder part of Name ("." when it has none) and its last part.
std::pair<std::string, std::string> SplitName(const std::string& Name) {
  const std::size_t slash = Name.rfind('/');
  if (slash == std::string::npos) return {".", Name};
  return {slash == 0 ? "/" : Name.substr(0, slash), Name.substr(slash + 1)};
}

// Whether a link at a job file's name may be followed to the device or pipe it names: only a link
// of our own or of the system's (root's), as a link that someone else planted in a folder we write
// in could send the bytes to any device we may write.
bool TrustedLink(const struct stat& Link) {
  return Link.st_uid == ::geteuid() || Link.st_uid == 0;
}

std::string DescriptorPath(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }
}  // namespace

void RemoveTemporaryFiles() {
  for (TTempSlot& slot : TempSlots)
    if (slot.Used.load() && slot.Named.load()) ::unlink(slot.Path);
}

TFileStream::TFileStream(std::string FileName) : Name(std::move(FileName)) {
  const auto [folder, base] = SplitName(Name);
  struct stat link {};
  const bool named = ::lstat(Name.c_str(), &link) == 0;
  struct stat st = link;
  const bool exists = named && (!S_ISLNK(link.st_mode) || ::stat(Name.c_str(), &st) == 0);
  if (exists && !S_ISREG(st.st_mode) && (!S_ISLNK(link.st_mode) || TrustedLink(link))) {
    // A device or a pipe takes the bytes as they come; a folder fails here. What was opened is
    // checked again: a regular file put at the name in the meantime is not written in place.
    File = TFileDescriptor(::open(Name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                                    (S_ISLNK(link.st_mode) ? 0 : O_NOFOLLOW)));
    struct stat opened {};
    if (File.IsOpen() && (::fstat(File.Get(), &opened) != 0 || S_ISREG(opened.st_mode))) {
      File.Close();
      errno = EAGAIN;
    }
  } else if (exists && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, Name.c_str(), W_OK, AT_EACCESS) != 0) {
    // A file that may not be written is not replaced either.
  } else {
    // The temporary file is made, and later renamed, in the folder opened here: what is at its
    // name when it is written or put in place, a link included, is never followed.
    Folder = TFileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int attempt = 0; Folder.IsOpen() && attempt < 100 && !File.IsOpen(); ++attempt) {
      TempName = "." + base + "." + RandomDigits() + ".tmp";
      File = TFileDescriptor(
          ::openat(Folder.Get(), TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!File.IsOpen() && errno != EEXIST) break;
    }
    if (!File.IsOpen()) TempName.clear();
    if (File.IsOpen()) {
      TempSlot = TakeSlot((folder == "." ? "" : folder == "/" ? "/" : folder + "/") + TempName);
      // A file that is replaced keeps its permissions, and its group where we may give it.
      if (named && S_ISREG(link.st_mode)) {
        [[maybe_unused]] const int grouped = ::fchown(File.Get(), static_cast<uid_t>(-1), link.st_gid);
        ::fchmod(File.Get(), link.st_mode & 0777);
      }
    }
  }
  if (!File.IsOpen()) {
    const int error = errno;
    Folder.Close();
    throw EFCreateError("Cannot create file \"" + Name + "\": " + Reason(error));
  }
  Pending = new char[BufferSize];
}

TFileStream::~TFileStream() {
  File.Close();
  Discard();
  delete[] Pending;
}

std::string TFileStream::WritingPath() const { return DescriptorPath(File.Get()); }

std::string TFileStream::FolderPath() const { return Folder.IsOpen() ? DescriptorPath(Folder.Get()) : ""; }

void TFileStream::Discard() {
  if (TempName.empty()) return;
  ::unlinkat(Folder.Get(), TempName.c_str(), 0);
  TempName.clear();
  ReleaseSlot(TempSlot);
  TempSlot = -1;
  Folder.Close();
}

void TFileStream::WriteOut(const char* Data, std::size_t Length) {
  if (!WriteFully(File.Get(), Data, Length))
    throw EWriteError("Cannot write to file \"" + Name + "\": " + Reason(errno));
}

void TFileStream::Flush() {
  if (Used == 0) return;
  std::size_t n = Used;
  Used = 0;
  WriteOut(Pending, n);
}

void TFileStream::Write(std::string_view S) {
  if (S.empty()) return;
  if (!File.IsOpen()) throw EWriteError("Cannot write to file \"" + Name + "\": the file is closed");
  if (Used + S.size() <= BufferSize) {
    std::memcpy(Pending + Used, S.data(), S.size());
    Used += S.size();
  } else {
    Flush();
    if (S.size() >= BufferSize) {
      WriteOut(S.data(), S.size());
    } else {
      std::memcpy(Pending, S.data(), S.size());
      Used = S.size();
    }
  }
  Written += static_cast<std::int64_t>(S.size());
}

void TFileStream::Close() {
  if (!File.IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    File.Close();
    Discard();
    throw;
  }
  if (!File.Close()) {
    const int error = errno;
    Discard();
    throw EWriteError("Cannot write to file \"" + Name + "\": " + Reason(error));
  }
  if (!TempName.empty()) {
    if (::renameat(Folder.Get(), TempName.c_str(), Folder.Get(), SplitName(Name).second.c_str()) != 0) {
      const int error = errno;
      Discard();
      throw EWriteError("Cannot write to file \"" + Name + "\": " + Reason(error));
    }
    TempName.clear();
    ReleaseSlot(TempSlot);
    TempSlot = -1;
    Folder.Close();
  }
}

std::int64_t FileSizeOf(const std::string& FileName) {
  struct stat st;
  if (::stat(FileName.c_str(), &st) != 0) return -1;
  return st.st_size;
}

bool DeleteFile(const std::string& FileName) { return ::unlink(FileName.c_str()) == 0; }

}  // namespace velto
