// Output that waits for the end of a job, held in memory up to a limit and beyond it in an
// anonymous temporary file, so that memory stays flat however long the job grows. A writer builds
// each part in place at the end of the last piece, as with TPieceList.
//
// The temporary file has no name from the start: it goes when its descriptor is closed, and a
// process that dies leaves nothing behind. It is made (O_TMPFILE) in the folder of the job file,
// on the file system that is to hold the same bytes at the end of the job; where that file system
// cannot make such a file, or the job file is not a regular file (a device such as /dev/null), it
// is made by tmpfile() in the system's temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classlib/file_descriptor.h"

namespace velto {

class TSpillBuffer {
 public:
  static constexpr std::size_t DefaultMemoryLimit = std::size_t{8} << 20;

  TSpillBuffer() = default;
  TSpillBuffer(const TSpillBuffer&) = delete;
  TSpillBuffer& operator=(const TSpillBuffer&) = delete;

  // Empties the buffer and drops its temporary file. JobFile names the file whose folder takes the
  // temporary file and that errors name; more than MemoryLimit bytes in memory go to the file.
  void Reset(std::string JobFile, std::size_t MemoryLimit = DefaultMemoryLimit);

  // The last piece, with room for Bytes more bytes without reallocating. A new piece is started
  // when the last one has no such room; the pieces held so far then go to the temporary file once
  // they exceed the memory limit. The string must not be kept past the next call.
  std::string& Room(std::size_t Bytes);
  void Append(std::string_view S) { Room(S.size()).append(S); }

  // Hands every byte held, in order, to Out in blocks. Raises EWriteError when the temporary file
  // cannot be read back (Room raises EFCreateError when it cannot be made, EWriteError when it
  // cannot take the bytes: a full disk).
  void CopyTo(const std::function<void(std::string_view)>& Out);

  // Bytes held, in memory and in the file.
  std::int64_t Size() const;
  // Whether some of the bytes are in the temporary file.
  bool Spilled() const { return File.IsOpen(); }

 private:
  static constexpr std::size_t PieceSize = std::size_t{1} << 20;
  static constexpr std::size_t MinPieceSize = 4096;
  // Moves every piece to the temporary file, keeping the storage of the last for reuse.
  void Spill();
  void OpenFile();
  [[noreturn]] void Fail(const char* What, int Error) const;

  std::string JobFile;
  std::size_t MemoryLimit = DefaultMemoryLimit;
  std::vector<std::string> Pieces;
  std::size_t Held = 0;  // bytes in the pieces before the last
  TFileDescriptor File;
  std::int64_t FileSize = 0;
};

}  // namespace velto
