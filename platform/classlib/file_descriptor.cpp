/*
 * Closes owned descriptors and moves bytes through the system's read and write calls until a
 * request is met. Closing and handing over both go through Release, which empties the owner first,
 * so it gives a descriptor up once. A negative offset uses the descriptor's own position, which
 * advances by itself; otherwise each further call passes the offset plus the bytes already moved.
 */
#include "platform/classlib/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace velto {

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& Other) noexcept {
  // Self-assignment must skip Close, which would lose the descriptor being kept.
  if (this != &Other) {
    Close();
    Fd = Other.Release();
  }
  return *this;
}

int TFileDescriptor::Release() {
  const int fd = Fd;
  Fd = -1;
  return fd;
}

bool TFileDescriptor::Close() {
  if (Fd < 0) return true;
  // Linux releases the descriptor even when close is interrupted: it is never closed twice.
  return ::close(Release()) == 0;
}

std::int64_t ReadSome(int Fd, void* Buffer, std::size_t Size, std::int64_t Offset) {
  for (;;) {
    const ssize_t n =
        Offset < 0 ? ::read(Fd, Buffer, Size) : ::pread(Fd, Buffer, Size, static_cast<off_t>(Offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t ReadFully(int Fd, void* Buffer, std::size_t Size, std::int64_t Offset) {
  auto* data = static_cast<char*>(Buffer);
  std::size_t got = 0;
  while (got < Size) {
    const std::int64_t n =
        ReadSome(Fd, data + got, Size - got, Offset < 0 ? -1 : Offset + static_cast<std::int64_t>(got));
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool WriteFully(int Fd, const void* Data, std::size_t Size, std::int64_t Offset) {
  const auto* data = static_cast<const char*>(Data);
  std::size_t done = 0;
  while (done < Size) {
    const std::size_t left = Size - done;
    const ssize_t n = Offset < 0 ? ::write(Fd, data + done, left)
                                 : ::pwrite(Fd, data + done, left,
                                            static_cast<off_t>(Offset + static_cast<std::int64_t>(done)));
    // After 4 of 10 bytes at offset 100, the next call writes 6 at 104.
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A zero-byte write sets no errno, so one is supplied.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace velto
