#include "platform/classlib/font_metrics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/classlib/codepage.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/font_face.h"

namespace velto {

namespace {

struct TFontLibrary {
  std::mutex Mutex;
  FT_Library Library = nullptr;
  // The face of each name and style asked for; many names resolve to one file (every unknown name
  // to the default face), which is loaded once.
  std::map<std::tuple<std::string, bool, bool>, const TFontFace*> Faces;
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>> Files;  // by file and face index
  std::map<std::tuple<const TFontFace*, int>, std::unique_ptr<TFontMetrics>> Sizes;

  TFontLibrary() {
    if (FT_Init_FreeType(&Library) != 0) throw Exception("Cannot start the font library (FreeType)");
    // The classic TrueType interpreter hints advance widths to whole pixels as screen canvases do.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(Library, "truetype", "interpreter-version", &version);
    FcInit();
  }
  ~TFontLibrary() {
    for (auto& [key, face] : Files) FT_Done_Face(face->Handle());
    FT_Done_FreeType(Library);
    FcFini();
  }
};

TFontLibrary& Fonts() {
  static TFontLibrary library;
  return library;
}

// Asks fontconfig which file serves the named face in the given style.
std::pair<std::string, int> MatchFont(std::string_view Name, bool Bold, bool Italic) {
  FcPattern* pattern = FcPatternCreate();
  std::string family(Name);
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::pair<std::string, int> found{"", 0};
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      found.first = reinterpret_cast<char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &found.second);
    FcPatternDestroy(match);
  }
  return found;
}

// The face of File at Index, loaded on first use; null when FreeType cannot load it.
const TFontFace* LoadFace(TFontLibrary& lib, const std::string& File, int Index) {
  if (File.empty()) return nullptr;
  auto it = lib.Files.find({File, Index});
  if (it != lib.Files.end()) return it->second.get();
  FT_Face face = nullptr;
  if (FT_New_Face(lib.Library, File.c_str(), Index, &face) != 0) return nullptr;
  return lib.Files.emplace(std::make_pair(File, Index), std::make_unique<TFontFace>(face, File))
      .first->second.get();
}

const TFontFace& FaceFor(TFontLibrary& lib, std::string_view Name, bool Bold, bool Italic) {
  auto key = std::make_tuple(std::string(Name), Bold, Italic);
  auto it = lib.Faces.find(key);
  if (it != lib.Faces.end()) return *it->second;
  auto [file, index] = MatchFont(Name, Bold, Italic);
  const TFontFace* face = LoadFace(lib, file, index);
  if (!face) {
    // Fall back to the default face when the match cannot be loaded.
    std::tie(file, index) = MatchFont("", Bold, Italic);
    face = LoadFace(lib, file, index);
    if (!face)
      throw Exception("Cannot load a font for \"" + std::string(Name) + "\": no usable font file was found");
  }
  lib.Faces.emplace(std::move(key), face);
  return *face;
}

int RoundPixels(double v) { return static_cast<int>(std::lround(v)); }

std::unique_ptr<TFontMetrics> Measure(const TFontFace& face, int pixels) {
  FT_Face ft = face.Handle();
  auto m = std::make_unique<TFontMetrics>();
  m->Face = &face;
  m->PixelSize = pixels;
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixels)) != 0)
    throw Exception("Cannot set the font \"" + face.FileName() + "\" to " + std::to_string(pixels) +
                    " pixels");
  double scale = static_cast<double>(pixels) / ft->units_per_EM;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent + os2->usWinDescent) > 0) {
    m->Ascent = RoundPixels(os2->usWinAscent * scale);
    m->Descent = RoundPixels(os2->usWinDescent * scale);
  } else {
    m->Ascent = RoundPixels(ft->ascender * scale);
    m->Descent = RoundPixels(-ft->descender * scale);
  }
  for (int b = 0; b < 256; ++b) {
    FT_UInt glyph = FT_Get_Char_Index(ft, Cp1252ToUnicode(static_cast<unsigned char>(b)));
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
    m->Advance[b] = static_cast<std::int32_t>((ft->glyph->advance.x + 32) >> 6);
  }
  return m;
}

}  // namespace

int FontPixelSize(int Points) {
  // MulDiv rounds half away from zero.
  long long n = static_cast<long long>(Points) * 96;
  long long q = (std::llabs(n) + 36) / 72;
  return static_cast<int>(n < 0 ? -q : q);
}

const TFontMetrics& GetFontMetrics(std::string_view Name, int Points, bool Bold, bool Italic) {
  TFontLibrary& lib = Fonts();
  std::lock_guard<std::mutex> guard(lib.Mutex);
  const TFontFace& face = FaceFor(lib, Name, Bold, Italic);
  int pixels = std::clamp(FontPixelSize(Points), 1, 16384);
  auto key = std::make_tuple(&face, pixels);
  auto it = lib.Sizes.find(key);
  if (it != lib.Sizes.end()) return *it->second;
  std::lock_guard<std::mutex> faceGuard(face.Lock());
  auto metrics = Measure(face, pixels);
  const TFontMetrics& ref = *metrics;
  lib.Sizes.emplace(key, std::move(metrics));
  return ref;
}

std::string FontFileOf(std::string_view Name, bool Bold, bool Italic) {
  TFontLibrary& lib = Fonts();
  std::lock_guard<std::mutex> guard(lib.Mutex);
  return FaceFor(lib, Name, Bold, Italic).FileName();
}

}  // namespace velto
