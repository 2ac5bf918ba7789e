// A loaded FreeType face. Internal to the class library: only platform code sees FreeType.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

namespace velto {

class TFontFace {
 public:
  TFontFace(FT_Face Face, std::string File, int Index = 0)
      : Face(Face), File(std::move(File)), Index(Index) {}
  FT_Face Handle() const { return Face; }
  const std::string& FileName() const { return File; }
  int FaceIndex() const { return Index; }
  // FreeType faces are not safe to use from two threads at once: hold this while using Handle().
  std::mutex& Lock() const { return Mutex; }

 private:
  FT_Face Face;
  std::string File;
  int Index;
  mutable std::mutex Mutex;
};

}  // namespace velto
