// File descriptors: an owner that closes one, and reads and writes that carry on when a signal
// interrupts them or the system moves fewer bytes than asked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velto {

// Owns an open file descriptor and closes it when it goes. Move-only.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int Fd) : Fd(Fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(TFileDescriptor&& Other) noexcept : Fd(Other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const { return Fd; }
  bool IsOpen() const { return Fd >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes the descriptor; false, with errno set, when close reports a failure (an earlier write
  // that did not reach the disk, say). Closing a closed descriptor does nothing.
  bool Close();

 private:
  int Fd = -1;
};

// Reads at most Size bytes into Buffer, from Offset when it is not negative (the descriptor's own
// position is then left alone), retrying when a signal interrupts the call. Returns the bytes read,
// 0 at the end, or -1 with errno set.
std::int64_t ReadSome(int Fd, void* Buffer, std::size_t Size, std::int64_t Offset = -1);

// Reads until Buffer holds Size bytes or the file ends. Returns the bytes read, or -1 with errno set.
std::int64_t ReadFully(int Fd, void* Buffer, std::size_t Size, std::int64_t Offset = -1);

// Writes all Size bytes of Data, from Offset when it is not negative, through interruptions and
// short writes. Returns false with errno set on failure; a write that takes no bytes at all fails
// with ENOSPC.
bool WriteFully(int Fd, const void* Data, std::size_t Size, std::int64_t Offset = -1);

}  // namespace velto
