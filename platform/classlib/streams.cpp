#include "platform/classlib/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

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

// A name for a temporary file beside Name that nobody else uses.
std::string TemporaryName(const std::string& Name) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  const std::size_t slash = Name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : Name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? Name : Name.substr(slash + 1);
  std::uint64_t n = seed + 0x9E3779B97F4A7C15u * ++counter;
  char hex[17];
  for (int i = 15; i >= 0; --i, n >>= 4) hex[i] = "0123456789abcdef"[n & 15];
  hex[16] = '\0';
  return dir + "." + base + "." + std::string(hex, 8) + ".tmp";
}
}  // namespace

void RemoveTemporaryFiles() {
  for (TTempSlot& slot : TempSlots)
    if (slot.Used.load() && slot.Named.load()) ::unlink(slot.Path);
}

TFileStream::TFileStream(std::string FileName) : Name(std::move(FileName)) {
  struct stat st {};
  const bool exists = ::stat(Name.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe takes the bytes as they come; a folder fails here.
    File = TFileDescriptor(::open(Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  } else if (exists && ::faccessat(AT_FDCWD, Name.c_str(), W_OK, AT_EACCESS) != 0) {
    // A file that may not be written is not replaced either.
  } else {
    for (int attempt = 0; attempt < 100 && !File.IsOpen(); ++attempt) {
      TempName = TemporaryName(Name);
      File = TFileDescriptor(::open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!File.IsOpen() && errno != EEXIST) break;
    }
    if (File.IsOpen()) TempSlot = TakeSlot(TempName);
  }
  if (!File.IsOpen()) throw EFCreateError("Cannot create file \"" + Name + "\": " + Reason(errno));
  Pending = new char[BufferSize];
}

TFileStream::~TFileStream() {
  File.Close();
  Discard();
  delete[] Pending;
}

void TFileStream::Discard() {
  if (TempName.empty()) return;
  ::unlink(TempName.c_str());
  TempName.clear();
  ReleaseSlot(TempSlot);
  TempSlot = -1;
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
    if (::rename(TempName.c_str(), Name.c_str()) != 0) {
      const int error = errno;
      Discard();
      throw EWriteError("Cannot write to file \"" + Name + "\": " + Reason(error));
    }
    TempName.clear();
    ReleaseSlot(TempSlot);
    TempSlot = -1;
  }
}
std::int64_t FileSizeOf(const std::string& FileName) {
  struct stat st;
  if (::stat(FileName.c_str(), &st) != 0) return -1;
  return st.st_size;
}

bool DeleteFile(const std::string& FileName) { return ::unlink(FileName.c_str()) == 0; }

}  // namespace velto
