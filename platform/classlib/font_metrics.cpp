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
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/classlib/codepage.h"
#include "platform/classlib/font_face.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

struct TFontLibrary {
  std::mutex Mutex;
  FT_Library Library = nullptr;
  // The face of each name and style asked for; many names resolve to one file (every unknown name
  // to the default face), which is loaded once.
  std::map<std::tuple<std::string, bool, bool>, const TFontFace*> Faces;
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>> Files;  // by file and face index
  // The bytes of each file read, shared by the faces of a collection (a CJK collection is 20 MB).
  std::map<std::string, std::shared_ptr<const std::string>> FileBytes;
  std::map<std::tuple<const TFontFace*, int>, std::unique_ptr<TFontMetrics>> Sizes;
  std::map<const TFontFace*, TGenericFamily> Generics;  // of every face loaded
  // The faces that may stand in for each face's missing characters, in fontconfig's order.
  struct TFallback {
    std::string File;
    int Index = 0;
    FcCharSet* Charset = nullptr;  // a reference of our own
    std::string Family;
    int Spacing = FC_PROPORTIONAL;
    std::string PostScriptName;  // as fontconfig listed the face
  };
  std::map<const TFontFace*, std::vector<TFallback>> Fallbacks;
  struct TGlyphKey {
    const TFontMetrics* Metrics;
    char32_t CodePoint;
    bool operator==(const TGlyphKey&) const = default;
  };
  struct TGlyphKeyHash {
    std::size_t operator()(const TGlyphKey& K) const {
      return std::hash<const void*>()(K.Metrics) ^ (static_cast<std::size_t>(K.CodePoint) * 0x9E3779B97F4A7C15u);
    }
  };
  std::unordered_map<TGlyphKey, TGlyphInfo, TGlyphKeyHash> Glyphs;  // nodes never move

  TFontLibrary() {
    if (FT_Init_FreeType(&Library) != 0) throw Exception("Cannot start the font library (FreeType)");
    // The classic TrueType interpreter hints advance widths to whole pixels as screen canvases do.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(Library, "truetype", "interpreter-version", &version);
    FcInit();
  }
  ~TFontLibrary() {
    for (auto& [face, list] : Fallbacks)
      for (TFallback& f : list) FcCharSetDestroy(f.Charset);
    for (auto& [key, face] : Files) FT_Done_Face(face->Handle());
    FT_Done_FreeType(Library);
    FcFini();
  }
};

TFontLibrary& Fonts() {
  static TFontLibrary library;
  return library;
}

// What fontconfig matched for a name and style: the file and face index, the family name of the
// face, its spacing and its PostScript name.
struct TFontMatch {
  std::string File;
  int Index = 0;
  std::string Family;
  int Spacing = FC_PROPORTIONAL;
  std::string PostScriptName;
};

// Asks fontconfig which file serves the named face in the given style.
TFontMatch MatchFont(std::string_view Name, bool Bold, bool Italic) {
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
  TFontMatch found;
  if (match) {
    FcChar8* text = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
      found.File = reinterpret_cast<char*>(text);
    FcPatternGetInteger(match, FC_INDEX, 0, &found.Index);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
      found.Family = reinterpret_cast<char*>(text);
    FcPatternGetInteger(match, FC_SPACING, 0, &found.Spacing);
    if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
      found.PostScriptName = reinterpret_cast<char*>(text);
    FcPatternDestroy(match);
  }
  return found;
}

// The generic family that fontconfig's rules give a family name: the first generic name among the
// families its substitution lists. A name that no rule classifies ends up as sans-serif.
TGenericFamily ConfiguredGenericFamily(const std::string& Family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  TGenericFamily generic = TGenericFamily::SansSerif;
  FcChar8* text = nullptr;
  for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &text) == FcResultMatch; ++n) {
    const std::string_view name = reinterpret_cast<const char*>(text);
    if (name == "serif") {
      generic = TGenericFamily::Serif;
      break;
    }
    if (name == "monospace") {
      generic = TGenericFamily::Monospace;
      break;
    }
    if (name == "sans-serif" || name == "cursive" || name == "fantasy" || name == "system-ui") break;
  }
  FcPatternDestroy(pattern);
  return generic;
}

// Serif or sans-serif as the face declares it in its OS/2 table, if it does.
std::optional<TGenericFamily> DeclaredGenericFamily(FT_Face Face) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
  if (!os2 || os2->version == 0xFFFF) return std::nullopt;
  // PANOSE, family kind 2 (Latin text): serif styles 2 (cove) to 10 (triangle), then 11 to 15
  // (normal, obtuse and perpendicular sans, flared, rounded); 0 and 1 say nothing.
  const int serifStyle = os2->panose[1];
  if (os2->panose[0] == 2 && serifStyle >= 2)
    return serifStyle <= 10 ? TGenericFamily::Serif : TGenericFamily::SansSerif;
  // IBM font family class: 1 to 5 and 7 are serif classes, 8 is sans serif.
  const int familyClass = os2->sFamilyClass >> 8;
  if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7) return TGenericFamily::Serif;
  if (familyClass == 8) return TGenericFamily::SansSerif;
  return std::nullopt;
}

TGenericFamily GenericFamilyOf(const TFontMatch& Match, FT_Face Face) {
  // Monospaced faces first: a typewriter face is shown as one whatever its serifs.
  if (Match.Spacing >= FC_MONO) return TGenericFamily::Monospace;
  if (auto declared = DeclaredGenericFamily(Face)) return *declared;
  if (Match.Family.empty()) return TGenericFamily::SansSerif;
  const TGenericFamily configured = ConfiguredGenericFamily(Match.Family);
  // Spacing already answered for monospace: a proportional face that a rule lists among the
  // monospace families is shown as the sans-serif faces are.
  return configured == TGenericFamily::Monospace ? TGenericFamily::SansSerif : configured;
}

// The face of File at Index, loaded on first use from the file's bytes read whole (ReadFaceFile);
// null when File is empty. A file that fontconfig lists but that cannot be read, that FreeType
// cannot open, or that holds another face than the PostScriptName fontconfig listed (when it
// knows one) has changed since the list was made: that raises Exception naming the file, as
// drawing in another face than the one asked for would be a wrong file reported as made.
const TFontFace* LoadFace(TFontLibrary& lib, const std::string& File, int Index,
                          const std::string& PostScriptName) {
  if (File.empty()) return nullptr;
  auto it = lib.Files.find({File, Index});
  if (it != lib.Files.end()) return it->second.get();
  std::shared_ptr<const std::string>& bytes = lib.FileBytes[File];
  std::string why;
  if (!bytes)
    bytes = ReadFaceFile(File, Index);
  else if (!FaceTablesInside(*bytes, Index, why))
    FaceFileError(File, why);
  FT_Face face = nullptr;
  if (const FT_Error error = FT_New_Memory_Face(lib.Library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                                                static_cast<FT_Long>(bytes->size()), Index, &face))
    FaceFileError(File, "FreeType cannot open face " + std::to_string(Index) + " of it (error " +
                            std::to_string(error) + "): the file was cut short or changed");
  // Named instances of a variable face get names of fontconfig's own making: only plain faces are
  // compared.
  const char* name = FT_Get_Postscript_Name(face);
  if (!PostScriptName.empty() && Index < 0x10000 && name && PostScriptName != name) {
    const std::string found = name;
    FT_Done_Face(face);
    FaceFileError(File, "it holds the face " + found + ", not " + PostScriptName +
                            " as fontconfig lists it: the file changed");
  }
  return lib.Files
      .emplace(std::make_pair(File, Index), std::make_unique<TFontFace>(face, File, Index, bytes))
      .first->second.get();
}

const TFontFace& FaceFor(TFontLibrary& lib, std::string_view Name, bool Bold, bool Italic) {
  auto key = std::make_tuple(std::string(Name), Bold, Italic);
  auto it = lib.Faces.find(key);
  if (it != lib.Faces.end()) return *it->second;
  TFontMatch match = MatchFont(Name, Bold, Italic);
  const TFontFace* face = LoadFace(lib, match.File, match.Index, match.PostScriptName);
  if (!face) {
    // Fall back to the default face when nothing matches the name.
    match = MatchFont("", Bold, Italic);
    face = LoadFace(lib, match.File, match.Index, match.PostScriptName);
    if (!face)
      throw Exception("Cannot load a font for \"" + std::string(Name) + "\": no usable font file was found");
  }
  if (!lib.Generics.count(face)) {
    std::lock_guard<std::mutex> faceGuard(face->Lock());
    lib.Generics.emplace(face, GenericFamilyOf(match, face->Handle()));
  }
  lib.Faces.emplace(std::move(key), face);
  return *face;
}

int RoundPixels(double v) { return static_cast<int>(std::lround(v)); }

// The rules of underline and strike-out, in ems.
void MeasureRules(FT_Face ft, const TT_OS2* os2, TFontMetrics& m) {
  const double em = ft->units_per_EM;
  if (em <= 0) return;
  if (ft->underline_thickness > 0) {
    // FreeType gives the centre of the underline, below the baseline when negative.
    m.UnderlineOffset = -ft->underline_position / em;
    m.UnderlineThickness = ft->underline_thickness / em;
  }
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    // The OS/2 position is the top of the stroke.
    m.StrikeOutThickness = os2->yStrikeoutSize / em;
    m.StrikeOutOffset = (os2->yStrikeoutPosition - os2->yStrikeoutSize / 2.0) / em;
  } else {
    m.StrikeOutThickness = m.UnderlineThickness;
    if (ft->ascender > 0) m.StrikeOutOffset = ft->ascender / em / 3;
  }
}

std::unique_ptr<TFontMetrics> Measure(const TFontFace& face, int pixels, TGenericFamily generic) {
  FT_Face ft = face.Handle();
  auto m = std::make_unique<TFontMetrics>();
  m->Face = &face;
  m->PixelSize = pixels;
  m->Generic = generic;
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
  MeasureRules(ft, os2, *m);
  for (int b = 0; b < 256; ++b) {
    FT_UInt glyph = FT_Get_Char_Index(ft, Cp1252ToUnicode(static_cast<unsigned char>(b)));
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
    m->Advance[b] = static_cast<std::int32_t>((ft->glyph->advance.x + 32) >> 6);
    // 16.16 pixels at this size.
    m->NaturalAdvance[b] = static_cast<float>(ft->glyph->linearHoriAdvance / 65536.0 / pixels);
  }
  return m;
}

// The metrics of Face at Pixels; the library is locked.
const TFontMetrics& SizedMetrics(TFontLibrary& lib, const TFontFace& face, int pixels) {
  auto key = std::make_tuple(&face, pixels);
  auto it = lib.Sizes.find(key);
  if (it != lib.Sizes.end()) return *it->second;
  std::lock_guard<std::mutex> faceGuard(face.Lock());
  auto metrics = Measure(face, pixels, lib.Generics.at(&face));
  const TFontMetrics& ref = *metrics;
  lib.Sizes.emplace(key, std::move(metrics));
  return ref;
}

// The faces that fontconfig lists after Face for its family, weight and slant, each adding
// characters the ones before lack; sfnt outline faces only.
const std::vector<TFontLibrary::TFallback>& FallbacksOf(TFontLibrary& lib, const TFontFace& Face) {
  auto it = lib.Fallbacks.find(&Face);
  if (it != lib.Fallbacks.end()) return it->second;
  std::vector<TFontLibrary::TFallback> list;
  FcPattern* pattern = FcPatternCreate();
  {
    std::lock_guard<std::mutex> faceGuard(Face.Lock());
    FT_Face ft = Face.Handle();
    if (ft->family_name)
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(ft->family_name));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (ft->style_flags & FT_STYLE_FLAG_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (ft->style_flags & FT_STYLE_FLAG_ITALIC) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  }
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  for (int n = 0; set && n < set->nfont; ++n) {
    FcPattern* font = set->fonts[n];
    FcChar8* text = nullptr;
    FcCharSet* charset = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &text) != FcResultMatch) continue;
    const std::string_view format = reinterpret_cast<const char*>(text);
    if (format != "TrueType" && format != "CFF") continue;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    TFontLibrary::TFallback entry;
    if (FcPatternGetString(font, FC_FILE, 0, &text) != FcResultMatch) continue;
    entry.File = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(font, FC_INDEX, 0, &entry.Index);
    if (entry.File == Face.FileName() && entry.Index == Face.FaceIndex()) continue;
    if (FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch)
      entry.Family = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(font, FC_SPACING, 0, &entry.Spacing);
    if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
      entry.PostScriptName = reinterpret_cast<const char*>(text);
    entry.Charset = FcCharSetCopy(charset);
    list.push_back(std::move(entry));
  }
  if (set) FcFontSetDestroy(set);
  return lib.Fallbacks.emplace(&Face, std::move(list)).first->second;
}

// Glyph Index of the face of Metrics, with its advances at that size.
TGlyphInfo LoadGlyph(const TFontMetrics& Metrics, FT_UInt Index) {
  TGlyphInfo info;
  info.Metrics = &Metrics;
  info.Index = Index;
  const TFontFace& face = *Metrics.Face;
  std::lock_guard<std::mutex> faceGuard(face.Lock());
  FT_Face ft = face.Handle();
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(Metrics.PixelSize)) == 0 &&
      FT_Load_Glyph(ft, Index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    info.Advance = static_cast<std::int32_t>((ft->glyph->advance.x + 32) >> 6);
    info.NaturalAdvance = static_cast<float>(ft->glyph->linearHoriAdvance / 65536.0 / Metrics.PixelSize);
  }
  return info;
}

FT_UInt CharIndex(const TFontFace& Face, char32_t CodePoint) {
  std::lock_guard<std::mutex> faceGuard(Face.Lock());
  return FT_Get_Char_Index(Face.Handle(), CodePoint);
}

const TGlyphInfo& GlyphOfLocked(TFontLibrary& lib, const TFontMetrics& Metrics, char32_t CodePoint) {
  const TFontLibrary::TGlyphKey key{&Metrics, CodePoint};
  auto it = lib.Glyphs.find(key);
  if (it != lib.Glyphs.end()) return it->second;
  TGlyphInfo info;
  const FT_UInt own = CharIndex(*Metrics.Face, CodePoint);
  // Controls have no glyph in any face: they keep the face's own missing glyph.
  if (own == 0 && CodePoint >= 0x20 && !(CodePoint >= 0x7F && CodePoint < 0xA0)) {
    for (const TFontLibrary::TFallback& fallback : FallbacksOf(lib, *Metrics.Face)) {
      if (!FcCharSetHasChar(fallback.Charset, CodePoint)) continue;
      const TFontFace* face = LoadFace(lib, fallback.File, fallback.Index, fallback.PostScriptName);
      if (!face) continue;
      const FT_UInt index = CharIndex(*face, CodePoint);
      if (index == 0) continue;
      if (!lib.Generics.count(face)) {
        TFontMatch match{fallback.File, fallback.Index, fallback.Family, fallback.Spacing,
                         fallback.PostScriptName};
        std::lock_guard<std::mutex> faceGuard(face->Lock());
        lib.Generics.emplace(face, GenericFamilyOf(match, face->Handle()));
      }
      info = LoadGlyph(SizedMetrics(lib, *face, Metrics.PixelSize), index);
      break;
    }
  }
  if (!info.Metrics) info = LoadGlyph(Metrics, own);
  return lib.Glyphs.emplace(key, info).first->second;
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
  return SizedMetrics(lib, face, std::clamp(FontPixelSize(Points), 1, 16384));
}

const TGlyphInfo& GlyphOf(const TFontMetrics& Metrics, char32_t CodePoint) {
  TFontLibrary& lib = Fonts();
  std::lock_guard<std::mutex> guard(lib.Mutex);
  return GlyphOfLocked(lib, Metrics, CodePoint);
}

namespace {
// The sum over UTF-8 Text of the advances that Own gives an ASCII byte of the face of Metrics and
// Drawn the glyph of any other character.
template <class T, class TOwn, class TDrawn>
T SumAdvances(const TFontMetrics& Metrics, std::string_view Text, TOwn&& Own, TDrawn&& Drawn) {
  TFontLibrary& lib = Fonts();
  std::lock_guard<std::mutex> guard(lib.Mutex);
  T w = 0;
  for (std::size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      w += Own(c);
      ++i;
    } else {
      w += Drawn(GlyphOfLocked(lib, Metrics, NextCodePoint(Text, i)));
    }
  }
  return w;
}
}  // namespace

std::int64_t TextWidthUtf8(const TFontMetrics& Metrics, std::string_view Text) {
  return SumAdvances<std::int64_t>(
      Metrics, Text, [&](unsigned char C) { return Metrics.Advance[C]; },
      [](const TGlyphInfo& G) { return G.Advance; });
}

double NaturalWidthUtf8(const TFontMetrics& Metrics, std::string_view Text) {
  return SumAdvances<double>(
      Metrics, Text, [&](unsigned char C) { return Metrics.NaturalAdvance[C]; },
      [](const TGlyphInfo& G) { return G.NaturalAdvance; });
}

TFaceFile FaceFileOf(const TFontMetrics& Metrics) {
  const TFontFace& face = *Metrics.Face;
  std::lock_guard<std::mutex> faceGuard(face.Lock());
  FT_Face ft = face.Handle();
  TFaceFile file;
  file.File = face.FileName();
  file.Index = face.FaceIndex();
  file.Bytes = face.Bytes();
  if (const char* name = FT_Get_Postscript_Name(ft)) file.PostScriptName = name;
  file.Bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  file.Italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  return file;
}

std::string FontFileOf(std::string_view Name, bool Bold, bool Italic) {
  TFontLibrary& lib = Fonts();
  std::lock_guard<std::mutex> guard(lib.Mutex);
  return FaceFor(lib, Name, Bold, Italic).FileName();
}

}  // namespace velto
