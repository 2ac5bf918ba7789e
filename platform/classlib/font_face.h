// A loaded FreeType face. Internal to the class library: only platform code sees FreeType.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velto {

// The bytes of a face file, read whole into memory of our own. FreeType and HarfBuzz would
// otherwise map the file, and a file cut short under a mapping stops the process (SIGBUS); with
// bytes of our own, what the measuring, drawing and embedding read is one file however it changes
// meanwhile. Raises Exception naming the file (FaceFileError) when it cannot be read, or is not all
// there: its size changed while it was read, or a table of the face at Index of a TrueType or
// OpenType file (or a collection) reaches beyond its end.
std::shared_ptr<const std::string> ReadFaceFile(const std::string& File, int Index);
// The same without raising: null, and Why what went wrong, when the file cannot be read.
std::shared_ptr<const std::string> ReadFaceBytes(const std::string& File, int Index, std::string& Why);
// Whether the tables of face Index of the bytes Bytes of a face file are all inside them (true for
// a file that is no sfnt); Why says what is missing when not.
bool FaceTablesInside(const std::string& Bytes, int Index, std::string& Why);

// The failure of a face file: "Cannot read the font file \"FILE\": " and Why.
[[noreturn]] void FaceFileError(const std::string& File, std::string_view Why);

class TFontFace {
 public:
  // Face was opened on Bytes (FT_New_Memory_Face), which the face keeps.
  TFontFace(FT_Face Face, std::string File, int Index, std::shared_ptr<const std::string> Bytes)
      : Face(Face), File(std::move(File)), Index(Index), FileBytes(std::move(Bytes)) {}
  FT_Face Handle() const { return Face; }
  const std::string& FileName() const { return File; }
  int FaceIndex() const { return Index; }
  // The file's bytes as they were read, for whoever else reads the face (the subsetter).
  const std::shared_ptr<const std::string>& Bytes() const { return FileBytes; }
  // FreeType faces are not safe to use from two threads at once: hold this while using Handle().
  std::mutex& Lock() const { return Mutex; }

 private:
  FT_Face Face;
  std::string File;
  int Index;
  std::shared_ptr<const std::string> FileBytes;
  mutable std::mutex Mutex;
};

}  // namespace velto
