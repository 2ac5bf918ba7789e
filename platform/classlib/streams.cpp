#include "platform/classlib/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/classlib/exceptions.h"

namespace velto {

namespace {
std::string Reason(int Error) { return std::strerror(Error); }
}  // namespace

TFileStream::TFileStream(std::string FileName) : Name(std::move(FileName)) {
  File = TFileDescriptor(::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!File.IsOpen()) throw EFCreateError("Cannot create file \"" + Name + "\": " + Reason(errno));
  Pending = new char[BufferSize];
}

TFileStream::~TFileStream() { delete[] Pending; }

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
    throw;
  }
  if (!File.Close()) throw EWriteError("Cannot write to file \"" + Name + "\": " + Reason(errno));
}

std::int64_t FileSizeOf(const std::string& FileName) {
  struct stat st;
  if (::stat(FileName.c_str(), &st) != 0) return -1;
  return st.st_size;
}

bool DeleteFile(const std::string& FileName) { return ::unlink(FileName.c_str()) == 0; }

}  // namespace velto
