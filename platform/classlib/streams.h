// Byte streams: a buffered file stream whose writes are checked, and a growable memory stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classlib/file_descriptor.h"

namespace velto {

class TStream {
 public:
  virtual ~TStream() = default;
  // Appends the bytes of S. A stream that cannot take them raises EWriteError.
  virtual void Write(std::string_view S) = 0;
  // Bytes written so far.
  virtual std::int64_t Size() const = 0;
};

// A file opened for writing, created anew: an existing file of that name is replaced. Writes are
// buffered; every write to the file is checked, and a short or failed one raises EWriteError naming
// the file. Close reports a failure of the last writes; the destructor closes quietly.
class TFileStream final : public TStream {
 public:
  // Raises EFCreateError naming the file when it cannot be created.
  explicit TFileStream(std::string FileName);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void Write(std::string_view S) override;
  std::int64_t Size() const override { return Written; }
  // Writes out the buffer and closes the file; raises EWriteError when that fails.
  void Close();
  bool IsOpen() const { return File.IsOpen(); }
  const std::string& FileName() const { return Name; }

 private:
  void Flush();
  void WriteOut(const char* Data, std::size_t Length);

  std::string Name;
  TFileDescriptor File;
  std::int64_t Written = 0;
  std::size_t Used = 0;
  static constexpr std::size_t BufferSize = 256 * 1024;
  char* Pending = nullptr;
};

// Bytes held in memory.
class TMemoryStream final : public TStream {
 public:
  void Write(std::string_view S) override { Data.append(S); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(Data.size()); }
  std::string_view Bytes() const { return Data; }
  void Clear() { Data.clear(); }

 private:
  std::string Data;
};

// Size of the named file in bytes, or -1 when it does not exist.
std::int64_t FileSizeOf(const std::string& FileName);
// Deletes the named file; returns false when that failed.
bool DeleteFile(const std::string& FileName);

}  // namespace velto
