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

// A file opened for writing. Its bytes go to a temporary file beside it (".NAME.XXXXXXXX.tmp", the
// digits random), which Close renames into place: an existing file of that name, or a link, is
// replaced only by the complete file, and a stream destroyed before Close (a failed or abandoned
// job) removes its temporary file and leaves the name as it was. The temporary file is created
// exclusively and renamed in the folder as it was opened at the start, so that nothing planted at
// a name by someone who may write in the folder is ever followed. A replaced regular file's
// permissions are kept, and its group where the system lets us give it. A name that is a device,
// a pipe or any other file that is not a regular one (/dev/null) is written directly; through a
// link only when the link is ours or the system's. Writes are buffered; every write is checked,
// and a short or failed one raises EWriteError naming the file. Close reports a failure of the
// last writes or of the rename; the destructor closes quietly.
class TFileStream final : public TStream {
 public:
  // Raises EFCreateError naming the file when it cannot be created.
  explicit TFileStream(std::string FileName);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void Write(std::string_view S) override;
  std::int64_t Size() const override { return Written; }
  // Writes out the buffer, closes the file and puts it in place; raises EWriteError when that fails.
  void Close();
  bool IsOpen() const { return File.IsOpen(); }
  const std::string& FileName() const { return Name; }
  // For a library that opens the file by name: a name that reaches the file this stream created,
  // whatever is at FileName or its temporary name by then. What the library writes there is put in
  // place by Close, or removed with the stream, as the stream's own bytes would be.
  std::string WritingPath() const;
  // For a library that makes files of its own beside the file: a name that reaches the folder of
  // the temporary file as it was opened. Empty when FileName is written directly.
  std::string FolderPath() const;
  // The descriptor the bytes go to.
  int Descriptor() const { return File.Get(); }

 private:
  void Flush();
  void WriteOut(const char* Data, std::size_t Length);
  void Discard();  // removes the temporary file

  std::string Name;
  std::string TempName;    // in Folder; empty when the file is written directly
  TFileDescriptor Folder;  // the folder of FileName, while TempName is there
  int TempSlot = -1;       // its place in the list of temporary files
  TFileDescriptor File;
  std::int64_t Written = 0;
  std::size_t Used = 0;
  static constexpr std::size_t BufferSize = 256 * 1024;
  char* Pending = nullptr;
};

// Removes every temporary file of the file streams that are still being written. Safe to call
// from a signal handler (it only unlinks names kept in fixed memory); a program that stops on a
// signal calls it so that no half-written file is left behind.
void RemoveTemporaryFiles();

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
