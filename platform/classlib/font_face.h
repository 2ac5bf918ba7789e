// A loaded FreeType face. Internal to the class library: only platform code sees FreeType.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

namespace velto {

class TFontFace {
 public:
  TFontFace(FT_Face Face, std::string File) : Face(Face), File(std::move(File)) {}
  FT_Face Handle() const { return Face; }
  const std::string& FileName() const { return File; }
  // FreeType faces are not safe to use from two threads at once: hold this while using Handle().
  std::mutex& Lock() const { return Mutex; }

 private:
  FT_Face Face;
  std::string File;
  mutable std::mutex Mutex;
};

}  // namespace velto
