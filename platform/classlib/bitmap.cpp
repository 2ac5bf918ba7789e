#include "platform/classlib/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/classlib/streams.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

constexpr unsigned RedOf(TColor C) { return C & 0xFF; }
constexpr unsigned GreenOf(TColor C) { return (C >> 8) & 0xFF; }
constexpr unsigned BlueOf(TColor C) { return (C >> 16) & 0xFF; }

constexpr std::array<TColor, 2> MonoPalette = {clBlack, clWhite};
constexpr std::array<TColor, 16> Standard16 = {clBlack, clMaroon,  clGreen, clOlive, clNavy, clPurple,
                                               clTeal,  clSilver,  clGray,  clRed,   clLime, clYellow,
                                               clBlue,  clFuchsia, clAqua,  clWhite};

constexpr std::array<TColor, 256> MakeDefaultPalette() {
  std::array<TColor, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = Standard16[i];
  int n = 16;
  for (unsigned r = 0; r < 6; ++r)
    for (unsigned g = 0; g < 6; ++g)
      for (unsigned b = 0; b < 6; ++b) p[n++] = RGB(r * 51, g * 51, b * 51);
  for (unsigned i = 0; i < 24; ++i) p[n++] = RGB(8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
  return p;
}

constexpr std::array<TColor, 256> Palette256 = MakeDefaultPalette();

int EffectiveBits(TPixelFormat Format) {
  switch (Format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
      return 15;
    case pf16bit:
      return 16;
    case pf24bit:
    case pfCustom:
      return 24;
    case pf32bit:
    case pfDevice:
    default:
      return 32;
  }
}

constexpr unsigned Blend(unsigned Bg, unsigned Fg, unsigned A) {
  return (Fg * A + Bg * (255 - A) + 127) / 255;
}

constexpr TColor BlendColor(TColor Bg, TColor Fg, unsigned A) {
  return RGB(Blend(RedOf(Bg), RedOf(Fg), A), Blend(GreenOf(Bg), GreenOf(Fg), A),
             Blend(BlueOf(Bg), BlueOf(Fg), A));
}

constexpr unsigned Expand5(unsigned V) { return (V << 3) | (V >> 2); }
constexpr unsigned Expand6(unsigned V) { return (V << 2) | (V >> 4); }

void AppendU16(std::string& S, std::uint32_t V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
}
void AppendU32(std::string& S, std::uint32_t V) {
  AppendU16(S, V & 0xFFFF);
  AppendU16(S, V >> 16);
}

// The colour of a stored value at the given depth.
inline TColor DecodeWith(int Bits, std::span<const TColor> Palette, std::uint32_t Value) {
  switch (Bits) {
    case 1:
    case 4:
    case 8:
      return Palette[Value];
    case 15:
      return RGB(Expand5((Value >> 10) & 31), Expand5((Value >> 5) & 31), Expand5(Value & 31));
    case 16:
      return RGB(Expand5((Value >> 11) & 31), Expand6((Value >> 5) & 63), Expand5(Value & 31));
    default:
      return Value;
  }
}

}  // namespace

const std::array<TColor, 16> StandardColors = Standard16;

std::span<const TColor> DefaultPalette(int BitsPerPixel) {
  switch (BitsPerPixel) {
    case 1:
      return MonoPalette;
    case 4:
      return {Palette256.data(), 16};
    case 8:
      return Palette256;
    default:
      return {};
  }
}

TBitmap::TBitmap() : Canvas(*this), NearestCache(4096), BlendTables(8) {}

std::uint8_t TBitmap::NearestSearch(TColor Color) const {
  const int r = static_cast<int>(RedOf(Color)), g = static_cast<int>(GreenOf(Color)),
            b = static_cast<int>(BlueOf(Color));
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < PaletteOf.size(); ++i) {
    const TColor p = PaletteOf[i];
    const int dr = r - static_cast<int>(RedOf(p)), dg = g - static_cast<int>(GreenOf(p)),
              db = b - static_cast<int>(BlueOf(p));
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

inline std::uint8_t TBitmap::NearestIndex(TColor Color) const {
  const std::uint32_t key = Color | 0x01000000u;
  TCacheSlot& slot = NearestCache[((Color * 2654435761u) >> 20) & 0xFFF];
  if (slot.Key != key) {
    slot.Key = key;
    slot.Index = NearestSearch(Color);
  }
  return slot.Index;
}

inline std::uint32_t TBitmap::EncodeRGB(TColor Color) const {
  switch (Bits) {
    case 1:
    case 4:
    case 8:
      return NearestIndex(Color);
    case 15:
      return ((RedOf(Color) >> 3) << 10) | ((GreenOf(Color) >> 3) << 5) | (BlueOf(Color) >> 3);
    case 16:
      return ((RedOf(Color) >> 3) << 11) | ((GreenOf(Color) >> 2) << 5) | (BlueOf(Color) >> 3);
    default:
      return Color;
  }
}

std::uint32_t TBitmap::Encode(TColor Color) const { return EncodeRGB(ColorToRGB(Color) & 0xFFFFFF); }

inline TColor TBitmap::Decode(std::uint32_t Value) const { return DecodeWith(Bits, PaletteOf, Value); }

void TBitmap::SetWidth(int Value) { SetSize(Value, FHeight); }
void TBitmap::SetHeight(int Value) { SetSize(FWidth, Value); }

void TBitmap::SetSize(int NewWidth, int NewHeight) {
  const std::string size = std::to_string(NewWidth) + " x " + std::to_string(NewHeight);
  if (NewWidth < 0 || NewHeight < 0)
    throw Exception("Cannot make a bitmap of " + size + " pixels: a side cannot be negative");
  // The message names the limit the size passes, not both.
  if (NewWidth > MaxSide || NewHeight > MaxSide)
    throw Exception("Cannot make a bitmap of " + size + " pixels: a side may have at most " +
                    std::to_string(MaxSide) + " pixels");
  const std::int64_t pixels = static_cast<std::int64_t>(NewWidth) * NewHeight;
  if (pixels > MaxPixels)
    throw Exception("Cannot make a bitmap of " + size + " pixels: that is " + std::to_string(pixels) +
                    " pixels, and a bitmap may have at most " + std::to_string(MaxPixels));
  if (NewWidth == FWidth && NewHeight == FHeight) return;
  Resize(NewWidth, NewHeight);
}

void TBitmap::Resize(int NewWidth, int NewHeight) {
  std::vector<std::uint32_t> next(static_cast<std::size_t>(NewWidth) * static_cast<std::size_t>(NewHeight),
                                  Encode(clWhite));
  const int w = std::min(FWidth, NewWidth), h = std::min(FHeight, NewHeight);
  for (int y = 0; y < h; ++y)
    std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(Offset(0, y)), w,
                next.begin() + static_cast<std::ptrdiff_t>(y) * NewWidth);
  Data = std::move(next);
  FWidth = NewWidth;
  FHeight = NewHeight;
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value > pfCustom) throw Exception("Unknown pixel format " + std::to_string(static_cast<int>(Value)));
  FPixelFormat = Value;
  const int newBits = EffectiveBits(Value);
  if (newBits == Bits) return;
  const int oldBits = Bits;
  const std::span<const TColor> oldPalette = PaletteOf;
  Bits = newBits;
  PaletteOf = DefaultPalette(newBits);
  RecodeFrom(oldBits, oldPalette);
}

void TBitmap::RecodeFrom(int OldBits, std::span<const TColor> OldPalette) {
  // Each value is decoded with the old depth and encoded with the new one; runs of equal pixels (a
  // fresh page is all white) are converted once.
  std::fill(NearestCache.begin(), NearestCache.end(), TCacheSlot{});
  for (TBlendTable& table : BlendTables) table.Used = false;
  std::uint32_t lastIn = 0, lastOut = 0;
  bool any = false;
  for (std::uint32_t& v : Data) {
    if (!any || v != lastIn) {
      lastIn = v;
      lastOut = EncodeRGB(DecodeWith(OldBits, OldPalette, v));
      any = true;
    }
    v = lastOut;
  }
}

void TBitmap::ConvertToPalette(std::span<const TColor> Colors) {
  if (Colors.empty() || Colors.size() > 256)
    throw Exception("Cannot give a bitmap a palette of " + std::to_string(Colors.size()) +
                    " colours: it holds 1 to 256");
  // The old palette may be OwnPalette itself: the new one is made aside and swapped in after.
  std::vector<TColor> palette(Colors.begin(), Colors.end());
  for (TColor& c : palette) c &= 0xFFFFFF;
  const int oldBits = Bits;
  const std::span<const TColor> oldPalette = PaletteOf;
  Bits = 8;
  FPixelFormat = pf8bit;
  PaletteOf = palette;
  RecodeFrom(oldBits, oldPalette);
  OwnPalette.swap(palette);  // the vector's buffer moves with it: PaletteOf stays valid
  PaletteOf = OwnPalette;
}

TColor TBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clWhite;
  return Decode(Data[Offset(X, Y)]);
}

void TBitmap::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  Data[Offset(X, Y)] = Encode(Color);
}

namespace {
// Rect within Clip and the picture's bounds.
inline TRect Intersect(const TRect& Rect, const TRect& Clip, int Width, int Height) {
  TRect r;
  r.Left = std::max(std::max(Rect.Left, Clip.Left), 0);
  r.Top = std::max(std::max(Rect.Top, Clip.Top), 0);
  r.Right = std::min(std::min(Rect.Right, Clip.Right), Width);
  r.Bottom = std::min(std::min(Rect.Bottom, Clip.Bottom), Height);
  return r;
}
}  // namespace

void TBitmap::FillRect(const TRect& Rect, const TRect& Clip, TColor Color) {
  const TRect r = Intersect(Rect, Clip, FWidth, FHeight);
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  const std::uint32_t value = Encode(Color);
  for (int y = r.Top; y < r.Bottom; ++y)
    std::fill_n(Data.begin() + static_cast<std::ptrdiff_t>(Offset(r.Left, y)), r.Right - r.Left, value);
}

// The stored value of Color (an RGB colour) blended over the stored value Below by Coverage.
inline std::uint32_t TBitmap::BlendValue(std::uint32_t Below, TColor Color, unsigned Coverage) const {
  if (Bits >= 24) return BlendColor(Below, Color, Coverage);
  return EncodeRGB(BlendColor(Decode(Below), Color, Coverage));
}

const TBitmap::TBlendTable& TBitmap::BlendTableOf(TColor Color, std::uint32_t Below) {
  for (const TBlendTable& table : BlendTables)
    if (table.Used && table.Color == Color && table.Below == Below) return table;
  TBlendTable& table = BlendTables[NextBlendTable];
  NextBlendTable = (NextBlendTable + 1) % BlendTables.size();
  table.Color = Color;
  table.Below = Below;
  table.Used = true;
  table.Value[0] = Below;
  for (unsigned a = 1; a < 255; ++a) table.Value[a] = BlendValue(Below, Color, a);
  table.Value[255] = EncodeRGB(Color);
  return table;
}

void TBitmap::BlendMask(int X, int Y, const std::uint8_t* Mask, int MaskWidth, int MaskRows, int MaskPitch,
                        TColor Color, const TRect& Clip) {
  // The mask's area in picture coordinates, in 64 bits so that far-off positions cannot wrap.
  const std::int64_t right = static_cast<std::int64_t>(X) + MaskWidth;
  const std::int64_t bottom = static_cast<std::int64_t>(Y) + MaskRows;
  const TRect area{X, Y, static_cast<std::int32_t>(std::min<std::int64_t>(right, FWidth)),
                   static_cast<std::int32_t>(std::min<std::int64_t>(bottom, FHeight))};
  const TRect r = Intersect(area, Clip, FWidth, FHeight);
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  const TColor fg = ColorToRGB(Color) & 0xFFFFFF;
  const std::uint32_t opaque = EncodeRGB(fg);
  // Pixels over the background found at the area's top left corner (where a glyph's box is
  // nearly always clear) take their values from a table; those over anything else (where glyphs
  // overlap) are worked out one by one.
  const std::uint32_t below = Data[Offset(r.Left, r.Top)];
  const TBlendTable* last = LastBlendTable;
  if (last == nullptr || !last->Used || last->Color != fg || last->Below != below)
    LastBlendTable = last = &BlendTableOf(fg, below);
  const std::uint32_t* table = last->Value.data();
  const int width = r.Right - r.Left;
  const std::size_t pitch = static_cast<std::size_t>(FWidth);
  std::uint32_t* const pixels = Data.data();
  std::size_t at = Offset(r.Left, r.Top);
  std::ptrdiff_t maskAt = static_cast<std::ptrdiff_t>(r.Top - Y) * MaskPitch + (r.Left - X);
  for (int y = r.Top; y < r.Bottom; ++y, at += pitch, maskAt += MaskPitch) {
    std::uint32_t* const d = pixels + at;
    const std::uint8_t* const m = Mask + maskAt;
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time while all four still hold the background: four table entries.
    const __m128i belowFour = _mm_set1_epi32(static_cast<int>(below));
    for (; x + 4 <= width; x += 4) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, belowFour)) != 0xFFFF) break;
      const std::uint32_t v0 = table[m[x]], v1 = table[m[x + 1]], v2 = table[m[x + 2]], v3 = table[m[x + 3]];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                       _mm_setr_epi32(static_cast<int>(v0), static_cast<int>(v1), static_cast<int>(v2),
                                      static_cast<int>(v3)));
    }
#endif
    for (; x < width; ++x) {
      const std::uint32_t v = d[x];
      const unsigned a = m[x];
      if (v == below)
        d[x] = table[a];
      else if (a == 255)
        d[x] = opaque;
      else if (a != 0)
        d[x] = BlendValue(v, fg, a);
    }
  }
}

void TBitmap::BlendPremultiplied(int X, int Y, const std::uint8_t* Rgba, int Width, int Rows,
                                 std::size_t Pitch, const TRect& Clip) {
  const std::int64_t right = static_cast<std::int64_t>(X) + Width;
  const std::int64_t bottom = static_cast<std::int64_t>(Y) + Rows;
  const TRect area{X, Y, static_cast<std::int32_t>(std::min<std::int64_t>(right, FWidth)),
                   static_cast<std::int32_t>(std::min<std::int64_t>(bottom, FHeight))};
  const TRect r = Intersect(area, Clip, FWidth, FHeight);
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    const std::uint8_t* s =
        Rgba + static_cast<std::size_t>(y - Y) * Pitch + static_cast<std::size_t>(r.Left - X) * 4;
    std::uint32_t* d = Data.data() + Offset(r.Left, y);
    for (int x = r.Left; x < r.Right; ++x, s += 4, ++d) {
      const unsigned a = s[3];
      if (a == 0) continue;
      if (a == 255) {
        *d = EncodeRGB(RGB(s[0], s[1], s[2]));
        continue;
      }
      // Over the colour below: premultiplied, the picture's part is its colour as it is.
      const TColor below = Decode(*d);
      const unsigned keep = 255 - a;
      const TColor out = RGB(std::min(255u, s[0] + (RedOf(below) * keep + 127) / 255),
                             std::min(255u, s[1] + (GreenOf(below) * keep + 127) / 255),
                             std::min(255u, s[2] + (BlueOf(below) * keep + 127) / 255));
      *d = EncodeRGB(out);
    }
  }
}

namespace {
template <class TDecode>
void WriteRGBX(const std::uint32_t* Pixels, int Width, std::uint8_t* Out, TDecode Decode) {
  for (int x = 0; x < Width; ++x, Out += 4) {
    const TColor c = Decode(Pixels[x]);
    Out[0] = static_cast<std::uint8_t>(RedOf(c));
    Out[1] = static_cast<std::uint8_t>(GreenOf(c));
    Out[2] = static_cast<std::uint8_t>(BlueOf(c));
    Out[3] = 0;
  }
}
}  // namespace

const std::uint8_t* TBitmap::RowRGBX(int Y, std::uint8_t* Scratch) const {
  const std::uint32_t* p = Data.data() + Offset(0, Y);
  const std::span<const TColor> palette = PaletteOf;
  switch (Bits) {
    case 1:
    case 4:
    case 8:
      WriteRGBX(p, FWidth, Scratch, [palette](std::uint32_t v) { return palette[v]; });
      return Scratch;
    case 15:
      WriteRGBX(p, FWidth, Scratch, [](std::uint32_t v) { return DecodeWith(15, {}, v); });
      return Scratch;
    case 16:
      WriteRGBX(p, FWidth, Scratch, [](std::uint32_t v) { return DecodeWith(16, {}, v); });
      return Scratch;
    default:
      // 0x00BBGGRR values are R, G, B, 0 in memory on a little-endian machine.
      if constexpr (std::endian::native == std::endian::little) return reinterpret_cast<const std::uint8_t*>(p);
      WriteRGBX(p, FWidth, Scratch, [](std::uint32_t v) { return v; });
      return Scratch;
  }
}

namespace {
#if defined(__x86_64__) || defined(__i386__)
// Pixels 0x00BBGGRR as B, G, R bytes, four at a time through a byte shuffle, while at least two
// more pixels follow (each 16-byte store reaches four bytes into them); returns the pixels done.
__attribute__((target("ssse3"))) int PackBGRShuffled(const std::uint32_t* Pixels, int Width, unsigned char* Out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= Width; x += 4, Out += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Pixels + x)), order));
  return x;
}

// Asked while the library's statics are made, possibly before the compiler's own start-up code
// has read the processor's features: hence the explicit init.
const bool HasByteShuffle = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// Row Pixels of Width stored values as the bytes of a bitmap file row of the given depth, into
// Out (Stride bytes). At 8 bits and more the padding is not written.
void WriteFileRow(const std::uint32_t* Pixels, int Width, int Bits, char* Out, std::uint32_t Stride) {
  unsigned char* out = reinterpret_cast<unsigned char*>(Out);
  switch (Bits) {
    case 1:
      std::fill_n(out, Stride, 0);
      for (int x = 0; x < Width; ++x)
        if (Pixels[x]) out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80 >> (x & 7)));
      break;
    case 4:
      std::fill_n(out, Stride, 0);
      for (int x = 0; x < Width; ++x)
        out[x >> 1] = static_cast<unsigned char>(out[x >> 1] | (Pixels[x] << ((x & 1) ? 0 : 4)));
      break;
    case 8:
      for (int x = 0; x < Width; ++x) out[x] = static_cast<unsigned char>(Pixels[x]);
      break;
    case 15:
    case 16:
      for (int x = 0; x < Width; ++x) {
        out[2 * x] = static_cast<unsigned char>(Pixels[x] & 0xFF);
        out[2 * x + 1] = static_cast<unsigned char>(Pixels[x] >> 8);
      }
      break;
    case 24: {
      // Four pixels at a time: through a byte shuffle where there is one, else each 0x00BBGGRR
      // becomes 0x00RRGGBB and two stores take the twelve bytes B, G, R of the four.
      int x = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (HasByteShuffle) {
        x = PackBGRShuffled(Pixels, Width, out);
        out += 3 * x;
      }
#endif
      if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= Width; x += 4, out += 12) {
          const std::uint32_t q0 = __builtin_bswap32(Pixels[x]) >> 8, q1 = __builtin_bswap32(Pixels[x + 1]) >> 8,
                              q2 = __builtin_bswap32(Pixels[x + 2]) >> 8, q3 = __builtin_bswap32(Pixels[x + 3]) >> 8;
          const std::uint64_t first = (q0 | (q1 << 24)) | (static_cast<std::uint64_t>((q1 >> 8) | (q2 << 16)) << 32);
          const std::uint32_t last = (q2 >> 16) | (q3 << 8);
          std::memcpy(out, &first, 8);
          std::memcpy(out + 8, &last, 4);
        }
      }
      for (; x < Width; ++x, out += 3) {
        out[0] = static_cast<unsigned char>(BlueOf(Pixels[x]));
        out[1] = static_cast<unsigned char>(GreenOf(Pixels[x]));
        out[2] = static_cast<unsigned char>(RedOf(Pixels[x]));
      }
      break;
    }
    default:
      if constexpr (std::endian::native == std::endian::little) {
        // Stored values have no fourth byte, so whole words (its byte zero) can be written.
        for (int x = 0; x < Width; ++x) {
          const std::uint32_t p = Pixels[x];
          const std::uint32_t word = BlueOf(p) | (p & 0xFF00) | (RedOf(p) << 16);
          std::memcpy(out + 4 * x, &word, 4);
        }
      } else {
        for (int x = 0; x < Width; ++x, out += 4) {
          out[0] = static_cast<unsigned char>(BlueOf(Pixels[x]));
          out[1] = static_cast<unsigned char>(GreenOf(Pixels[x]));
          out[2] = static_cast<unsigned char>(RedOf(Pixels[x]));
        }
      }
  }
}
}  // namespace

void TBitmap::SaveToStream(TStream& Stream) const {
  const int fileBits = Bits == 15 ? 16 : Bits;
  const std::uint32_t stride = ((static_cast<std::uint32_t>(FWidth) * fileBits + 31) / 32) * 4;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(FHeight);
  const std::uint32_t masks = Bits == 16 ? 12 : 0;
  const std::uint32_t paletteSize = static_cast<std::uint32_t>(PaletteOf.size()) * 4;
  const std::uint32_t offBits = 14 + 40 + masks + paletteSize;

  std::string head;
  // BITMAPFILEHEADER
  head += "BM";
  AppendU32(head, offBits + imageSize);
  AppendU32(head, 0);
  AppendU32(head, offBits);
  // BITMAPINFOHEADER
  AppendU32(head, 40);
  AppendU32(head, static_cast<std::uint32_t>(FWidth));
  AppendU32(head, static_cast<std::uint32_t>(FHeight));  // positive: rows bottom-up
  AppendU16(head, 1);
  AppendU16(head, static_cast<std::uint32_t>(fileBits));
  AppendU32(head, Bits == 16 ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  AppendU32(head, imageSize);
  AppendU32(head, 3780);  // 96 pixels per inch
  AppendU32(head, 3780);
  AppendU32(head, static_cast<std::uint32_t>(PaletteOf.size()));
  AppendU32(head, 0);
  if (Bits == 16) {
    AppendU32(head, 0xF800);
    AppendU32(head, 0x07E0);
    AppendU32(head, 0x001F);
  }
  for (TColor c : PaletteOf) {
    head += static_cast<char>(BlueOf(c));
    head += static_cast<char>(GreenOf(c));
    head += static_cast<char>(RedOf(c));
    head += '\0';
  }
  Stream.Write(head);

  // The rows go out in blocks of at least the stream's buffer, which it writes through without
  // copying. Depths of a byte or more write the same bytes of every row and never the padding,
  // which stays zero; only 1 and 4 bits merge pixels into bytes.
  if (imageSize == 0) return;
  constexpr std::uint32_t blockBytes = 256 * 1024;  // TFileStream's buffer
  const int blockRows = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(FHeight),
                                                                 (blockBytes + stride - 1) / stride));
  // The block is kept for the thread (a page after page needs no new one). Rows of one width and
  // depth write the same bytes, so its padding stays zero; rows of another are written into a
  // block zeroed anew.
  struct TRowBlock {
    std::string Bytes;
    int Width = -1;
    int Bits = 0;
  };
  thread_local TRowBlock kept;
  const std::size_t blockSize = static_cast<std::size_t>(blockRows) * stride;
  if (kept.Width != FWidth || kept.Bits != Bits || kept.Bytes.size() < blockSize) {
    kept.Bytes.assign(blockSize, '\0');
    kept.Width = FWidth;
    kept.Bits = Bits;
  }
  char* const block = kept.Bytes.data();
  int rowsInBlock = 0;
  for (int y = FHeight - 1; y >= 0; --y) {
    char* out = block + static_cast<std::size_t>(rowsInBlock) * stride;
    WriteFileRow(Data.data() + Offset(0, y), FWidth, Bits, out, stride);
    if (++rowsInBlock == blockRows || y == 0) {
      Stream.Write(std::string_view(block, static_cast<std::size_t>(rowsInBlock) * stride));
      rowsInBlock = 0;
    }
  }
}

void TBitmap::SaveToFile(const std::string& FileName) const {
  TFileStream file(FileName);
  SaveToStream(file);
  file.Close();
}

}  // namespace velto
