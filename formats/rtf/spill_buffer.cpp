/*
 * Collects output as string pieces and moves them to an unnamed temporary file once the finished
 * ones exceed the memory limit. Room decides when to spill and Spill empties every piece, so the
 * bytes in the file come before those in Pieces, and CopyTo reads the file first. Held leaves out
 * the last piece, because that one still grows in the caller's hands.
 */
#include "formats/rtf/spill_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <velto/exceptions.h>

namespace velto {

void TSpillBuffer::Reset(std::string JobFile_, std::size_t MemoryLimit_) {
  JobFile = std::move(JobFile_);
  MemoryLimit = MemoryLimit_;
  Pieces = {};
  Held = 0;
  File.Close();
  FileSize = 0;
}

std::string& TSpillBuffer::Room(std::size_t Bytes) {
  if (!Pieces.empty() && Pieces.back().capacity() - Pieces.back().size() >= Bytes) return Pieces.back();
  if (!Pieces.empty()) {
    // The caller can no longer grow this piece, so its size is final and may join Held.
    Held += Pieces.back().size();
    if (Spilled() || Held > MemoryLimit) Spill();
  }
  // After a spill the one piece left is empty, and keeps its storage when that is large enough.
  if (Pieces.empty() || !Pieces.back().empty()) Pieces.emplace_back();
  // Pieces no larger than the limit, so that a small limit holds; but not tiny.
  const std::size_t pieceSize = std::clamp(MemoryLimit, MinPieceSize, PieceSize);
  // With the default limit of 8 MiB a piece reserves 1 MiB, with a limit of 0 it reserves 4096
  // bytes, and a larger request gets its full size.
  if (Pieces.back().capacity() < Bytes) Pieces.back().reserve(std::max(pieceSize, Bytes));
  return Pieces.back();
}

void TSpillBuffer::Spill() {
  if (!File.IsOpen()) OpenFile();
  for (const std::string& piece : Pieces) {
    if (!WriteFully(File.Get(), piece.data(), piece.size(), FileSize)) Fail("write to", errno);
    FileSize += static_cast<std::int64_t>(piece.size());
  }
  // Moved out before the vector is cleared, so that its allocation outlives the other pieces.
  std::string keep = std::move(Pieces.back());
  keep.clear();
  Pieces.clear();
  Pieces.push_back(std::move(keep));
  Held = 0;
}

void TSpillBuffer::OpenFile() {
  // The job file's folder, when the job file is a regular file there.
  std::error_code ec;
  const std::filesystem::path job(JobFile);
  if (std::filesystem::is_regular_file(job, ec)) {
    std::filesystem::path folder = job.parent_path();
    if (folder.empty()) folder = ".";
    File = TFileDescriptor(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (File.IsOpen()) return;
  }
  std::FILE* file = std::tmpfile();
  if (!file) Fail("create", errno);
  // fclose() closes the stream's own descriptor, so the file is kept open through a duplicate.
  File = TFileDescriptor(::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0));
  // Saved here because fclose() may overwrite errno.
  const int error = errno;
  std::fclose(file);  // the file has no name: it lives as long as the descriptor
  if (!File.IsOpen()) Fail("create", error);
}

void TSpillBuffer::CopyTo(const std::function<void(std::string_view)>& Out) {
  if (File.IsOpen() && FileSize > 0) {
    const std::size_t block = PieceSize;
    std::unique_ptr<char[]> buffer(new char[block]);
    for (std::int64_t at = 0; at < FileSize;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(FileSize - at, block));
      const std::int64_t got = ReadFully(File.Get(), buffer.get(), want, at);
      // A short read sets no errno, so it is reported as EIO.
      if (got != static_cast<std::int64_t>(want)) Fail("read", got < 0 ? errno : EIO);
      Out(std::string_view(buffer.get(), want));
      at += got;
    }
  }
  for (const std::string& piece : Pieces)
    if (!piece.empty()) Out(piece);
}

std::int64_t TSpillBuffer::Size() const {
  std::int64_t size = FileSize + static_cast<std::int64_t>(Held);
  if (!Pieces.empty()) size += static_cast<std::int64_t>(Pieces.back().size());
  return size;
}

void TSpillBuffer::Fail(const char* What, int Error) const {
  const std::string message =
      std::string("Cannot ") + What + " the temporary file of \"" + JobFile + "\": " + std::strerror(Error);
  if (std::strcmp(What, "create") == 0) throw EFCreateError(message);
  throw EWriteError(message);
}

}  // namespace velto
