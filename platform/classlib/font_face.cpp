/*
 * Reads a font file whole into memory and checks that the bytes hold every table of the requested
 * face before FreeType parses them. ReadFaceFile wraps ReadFaceBytes and turns its null result and
 * reason into an exception. ReadFaceBytes compares the bytes read with the size from fstat, then
 * hands them to FaceTablesInside, which finds the face's table directory and has TablesInside walk
 * it. No state is kept between calls.
 */
#include "platform/classlib/font_face.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/classlib/file_descriptor.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

// Big-endian, as sfnt files store numbers. The caller must have checked that At + 4 bytes exist;
// the unsigned char casts keep bytes from 0x80 up from sign-extending into the higher bits.
std::uint32_t U32(const std::string& B, std::size_t At) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(B[At])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + 3]));
}
std::uint16_t U16(const std::string& B, std::size_t At) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(static_cast<unsigned char>(B[At])) << 8) |
                                    static_cast<unsigned char>(B[At + 1]));
}

// High byte first, so 0x676C7966 gives "glyf".
std::string Tag(std::uint32_t T) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((T >> shift) & 0xFF);
  return s;
}

// Whether the sfnt table directory at Offset is all inside Bytes, with every table it lists; Why
// says what is missing when not. Files that are no sfnt (Type 1 faces) pass: FreeType checks them.
bool TablesInside(const std::string& Bytes, std::uint64_t Offset, std::string& Why) {
  const std::uint64_t size = Bytes.size();
  // The sums are 64-bit, so 32-bit offsets and lengths from the file cannot wrap round and pass as
  // small.
  if (Offset + 12 > size) {
    Why = "it was cut short: it ends before the face's table directory";
    return false;
  }
  const std::uint64_t tables = U16(Bytes, Offset + 4);
  // A 12-byte header, then 16 bytes per table: 10 tables at offset 0 need 172 bytes.
  if (Offset + 12 + 16 * tables > size) {
    Why = "it was cut short: it ends inside the face's table directory";
    return false;
  }
  for (std::uint64_t t = 0; t < tables; ++t) {
    const std::size_t entry = static_cast<std::size_t>(Offset + 12 + 16 * t);
    // Table offsets count from the start of the file, also in a collection, so Offset is not
    // added.
    const std::uint64_t at = U32(Bytes, entry + 8), length = U32(Bytes, entry + 12);
    if (at + length > size) {
      Why = "it was cut short: its table " + Tag(U32(Bytes, entry)) + " ends at byte " +
            std::to_string(at + length) + ", the file at byte " + std::to_string(size);
      return false;
    }
  }
  return true;
}

bool IsSfnt(std::uint32_t Version) {
  return Version == 0x00010000u || Version == 0x4F54544Fu /* OTTO */ || Version == 0x74727565u /* true */;
}

}  // namespace

void FaceFileError(const std::string& File, std::string_view Why) {
  throw Exception("Cannot read the font file \"" + File + "\": " + std::string(Why));
}

std::shared_ptr<const std::string> ReadFaceBytes(const std::string& File, int Index, std::string& Why) {
  TFileDescriptor fd(::open(File.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // When open fails, fstat is not called, so errno still holds open's error.
  if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
    Why = std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    Why = "not a regular file";
    return nullptr;
  }
  auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(st.st_size), '\0');
  const std::int64_t got = ReadFully(fd.Get(), bytes->data(), bytes->size(), 0);
  if (got < 0) {
    Why = std::strerror(errno);
    return nullptr;
  }
  // One byte more than its size tells a file that grew while it was read.
  char more = 0;
  if (got != st.st_size || ReadSome(fd.Get(), &more, 1, st.st_size) != 0) {
    Why = "its size changed while it was read";
    return nullptr;
  }
  if (!FaceTablesInside(*bytes, Index, Why)) return nullptr;
  return bytes;
}

// Also called on bytes already in memory when another face of the same file is loaded, since each
// face of a collection has its own directory.
bool FaceTablesInside(const std::string& Bytes, int Index, std::string& Why) {
  if (Bytes.size() < 4) return true;
  const std::uint32_t version = U32(Bytes, 0);
  const std::uint32_t face = static_cast<std::uint32_t>(Index < 0 ? 0 : Index);
  if (version == 0x74746366u /* ttcf */) {
    // A collection: the directory of the face asked for.
    const std::uint64_t entry = 12 + 4 * static_cast<std::uint64_t>(face);
    if (Bytes.size() < 12 || U32(Bytes, 8) <= face || entry + 4 > Bytes.size()) {
      Why = "it holds no face " + std::to_string(face) + ": the file was cut short or changed";
      return false;
    }
    return TablesInside(Bytes, U32(Bytes, static_cast<std::size_t>(entry)), Why);
  }
  return !IsSfnt(version) || TablesInside(Bytes, 0, Why);
}

std::shared_ptr<const std::string> ReadFaceFile(const std::string& File, int Index) {
  std::string why;
  std::shared_ptr<const std::string> bytes = ReadFaceBytes(File, Index, why);
  // FaceFileError throws, so the caller never gets null.
  if (!bytes) FaceFileError(File, why);
  return bytes;
}

}  // namespace velto
