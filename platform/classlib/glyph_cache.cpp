#include "platform/classlib/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/classlib/codepage.h"
#include "platform/classlib/font_face.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

int RoundPixels(double v) { return static_cast<int>(std::lround(v)); }

void CopyCoverage(const FT_Bitmap& bitmap, TGlyph& glyph, std::vector<std::uint8_t>& coverage) {
  glyph.Width = static_cast<std::int32_t>(bitmap.width);
  glyph.Rows = static_cast<std::int32_t>(bitmap.rows);
  glyph.Offset = static_cast<std::uint32_t>(coverage.size());
  const int pitch = std::abs(bitmap.pitch);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* src = bitmap.buffer + static_cast<std::size_t>(row) * pitch;
    coverage.insert(coverage.end(), src, src + bitmap.width);
  }
}

// The average character width in font units by the classic definition of the OS/2 table: the
// advances of the lowercase letters and the space, weighted by their frequency in English text.
// Arial, Times New Roman and Courier New carry this value, while the metric-compatible faces that
// stand in for them carry an average over all their glyphs, which would put tab stops further
// apart. 0 when a letter is missing.
double WeightedAverageWidth(FT_Face Face) {
  static constexpr int Weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                      56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
  double sum = 0;
  for (int i = 0; i < 27; ++i) {
    const FT_ULong code = i < 26 ? 'a' + i : ' ';
    const FT_UInt glyph = FT_Get_Char_Index(Face, code);
    FT_Fixed advance = 0;
    if (glyph == 0 || FT_Get_Advance(Face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    sum += static_cast<double>(advance) * Weights[i];
  }
  return sum / 1000;
}

// Line positions of the underline and strike-out, and the average character width.
void MeasureDecorations(FT_Face ft, const TFontMetrics& metrics, TGlyphSet& set) {
  const double scale = static_cast<double>(metrics.PixelSize) / ft->units_per_EM;
  set.UnderlineThickness = std::max(1, RoundPixels(ft->underline_thickness * scale));
  set.UnderlineTop = std::max(1, RoundPixels(-ft->underline_position * scale) - set.UnderlineThickness / 2);
  // Keep the underline within the line's cells.
  set.UnderlineTop = std::max(0, std::min(set.UnderlineTop, metrics.Descent - set.UnderlineThickness));
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    set.StrikeOutThickness = std::max(1, RoundPixels(os2->yStrikeoutSize * scale));
    set.StrikeOutTop = -RoundPixels(os2->yStrikeoutPosition * scale);
  } else {
    set.StrikeOutThickness = set.UnderlineThickness;
    set.StrikeOutTop = -std::max(1, metrics.Ascent / 3);
  }
  const double average = WeightedAverageWidth(ft);
  if (average > 0)
    set.AveCharWidth = std::max(1, RoundPixels(average * scale));
  else if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
    set.AveCharWidth = std::max(1, RoundPixels(os2->xAvgCharWidth * scale));
  else
    set.AveCharWidth = std::max(1, static_cast<int>(metrics.Advance['x']));
}

// Sets the face of Metrics to its size; the face is locked.
FT_Face SizedFace(const TFontMetrics& metrics) {
  const TFontFace& face = *metrics.Face;
  FT_Face ft = face.Handle();
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(metrics.PixelSize)) != 0)
    throw Exception("Cannot set the font \"" + face.FileName() + "\" to " +
                    std::to_string(metrics.PixelSize) + " pixels");
  return ft;
}

// Renders glyph Index of the sized face ft into glyph and coverage; a glyph that cannot be loaded
// or rendered, or that has no pixels, is left empty.
void RenderGlyph(FT_Face ft, FT_UInt Index, TGlyph& glyph, std::vector<std::uint8_t>& coverage) {
  // The same load as measuring, so that the hinted outline matches the measured advance.
  if (FT_Load_Glyph(ft, Index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return;
  glyph.Left = ft->glyph->bitmap_left;
  glyph.Top = ft->glyph->bitmap_top;
  CopyCoverage(bitmap, glyph, coverage);
}

std::unique_ptr<TGlyphSet> Render(const TFontMetrics& metrics) {
  auto set = std::make_unique<TGlyphSet>();
  set->Metrics = &metrics;
  std::lock_guard<std::mutex> guard(metrics.Face->Lock());
  FT_Face ft = SizedFace(metrics);
  MeasureDecorations(ft, metrics, *set);
  for (int b = 0; b < 256; ++b)
    RenderGlyph(ft, FT_Get_Char_Index(ft, Cp1252ToUnicode(static_cast<unsigned char>(b))), set->Glyphs[b],
                set->Coverage);
  return set;
}

std::unique_ptr<TGlyphImage> RenderImage(const TFontMetrics& metrics, std::uint32_t Index) {
  auto image = std::make_unique<TGlyphImage>();
  std::lock_guard<std::mutex> guard(metrics.Face->Lock());
  RenderGlyph(SizedFace(metrics), Index, image->Glyph, image->Coverage);
  return image;
}

struct TGlyphCache {
  std::mutex Mutex;
  std::map<const TFontMetrics*, std::unique_ptr<TGlyphSet>> Sets;
};

TGlyphCache& Cache() {
  static TGlyphCache cache;
  return cache;
}

struct TGlyphImageKey {
  const TFontMetrics* Metrics;
  std::uint32_t Index;
  bool operator==(const TGlyphImageKey&) const = default;
};
struct TGlyphImageKeyHash {
  std::size_t operator()(const TGlyphImageKey& K) const {
    return std::hash<const void*>()(K.Metrics) ^ (static_cast<std::size_t>(K.Index) * 0x9E3779B97F4A7C15u);
  }
};
struct TGlyphImageCache {
  std::mutex Mutex;
  std::unordered_map<TGlyphImageKey, std::unique_ptr<TGlyphImage>, TGlyphImageKeyHash> Images;
};

TGlyphImageCache& ImageCache() {
  static TGlyphImageCache cache;
  return cache;
}

}  // namespace

const TGlyphSet& GetGlyphSet(const TFontMetrics& Metrics) {
  TGlyphCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Mutex);
  auto it = cache.Sets.find(&Metrics);
  if (it != cache.Sets.end()) return *it->second;
  auto set = Render(Metrics);
  const TGlyphSet& ref = *set;
  cache.Sets.emplace(&Metrics, std::move(set));
  return ref;
}

const TGlyphImage& GetGlyphImage(const TFontMetrics& Metrics, std::uint32_t Index) {
  TGlyphImageCache& cache = ImageCache();
  const TGlyphImageKey key{&Metrics, Index};
  {
    std::lock_guard<std::mutex> guard(cache.Mutex);
    auto it = cache.Images.find(key);
    if (it != cache.Images.end()) return *it->second;
  }
  // Rendered without the cache's lock, so that other threads find their glyphs meanwhile; when two
  // threads render the same glyph, the one that comes second takes the first one's.
  auto image = RenderImage(Metrics, Index);
  std::lock_guard<std::mutex> guard(cache.Mutex);
  return *cache.Images.emplace(key, std::move(image)).first->second;
}

}  // namespace velto
