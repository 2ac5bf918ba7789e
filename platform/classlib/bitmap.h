// An off-screen bitmap with a drawing canvas, saved as a Windows bitmap file.
//
// Colour depths (TPixelFormat):
//   pf1bit   1 bit per pixel, palette black and white
//   pf4bit   4 bits, the sixteen standard colours (StandardColors order)
//   pf8bit   8 bits, the default 256-colour palette (DefaultPalette below) or one given by
//            ConvertToPalette
//   pf15bit  16 bits a pixel holding 5-5-5 RGB
//   pf16bit  16 bits a pixel holding 5-6-5 RGB
//   pf24bit  24 bits, 8 bits a channel
//   pf32bit  32 bits, 8 bits a channel and an unused byte
//   pfDevice behaves as pf32bit: the depth of a true-colour display
//   pfCustom behaves as pf24bit
// PixelFormat() reports the value that was set; BitsPerPixel() the depth in effect.
//
// Every pixel holds a value of its depth: a colour written to a palette bitmap becomes the palette
// entry nearest to it (smallest sum of squared channel differences, the lowest index on a tie), one
// written to a 15- or 16-bit bitmap keeps the top 5 or 6 bits of each channel. Reading a pixel gives
// the colour it holds.
//
// A new bitmap is 0 x 0 pixels at pfDevice. Growing it adds white pixels; shrinking it keeps the
// top left part; changing the depth converts every pixel. A side may be at most MaxSide pixels and
// the picture at most MaxPixels in all; larger sizes raise Exception.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/classlib/canvas.h"
#include <velto/graphics.h>
#include <velto/pixel_format.h>

namespace velto {

class TStream;

// The sixteen standard colours in the order of a 16-colour palette: black, maroon, green, olive,
// navy, purple, teal, silver, grey, red, lime, yellow, blue, fuchsia, aqua, white.
extern const std::array<TColor, 16> StandardColors;

// The palette of a bitmap of the given bits per pixel (1, 4 or 8); empty for the other depths.
// 8 bits: the sixteen standard colours (0 to 15), then a 6 x 6 x 6 colour cube with the levels 0,
// 51, 102, 153, 204 and 255 (16 to 231; entry 16 + 36 r + 6 g + b), then 24 greys from 8 to 238
// in steps of 10 (232 to 255).
std::span<const TColor> DefaultPalette(int BitsPerPixel);

class TBitmap {
 public:
  static constexpr int MaxSide = 32767;
  static constexpr std::int64_t MaxPixels = std::int64_t{1} << 26;

  TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // The memory of the pixels of a picture of Width x Height: one 32-bit value a pixel at every
  // depth.
  static std::int64_t BytesOf(int Width, int Height) {
    return static_cast<std::int64_t>(Width) * Height * static_cast<std::int64_t>(sizeof(std::uint32_t));
  }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  int BitsPerPixel() const { return Bits; }
  // The palette in effect: 2, 16 or 256 entries for 1, 4 and 8 bits, empty otherwise.
  std::span<const TColor> Palette() const { return PaletteOf; }

  // Raise Exception when the size is negative or too large.
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetSize(int NewWidth, int NewHeight);
  // Changing to another depth brings back its default palette; pf8bit on an 8-bit picture keeps
  // the palette it has.
  void SetPixelFormat(TPixelFormat Value);
  // Makes the picture an 8-bit one (pf8bit) whose palette is Colors (1 to 256 entries, copied),
  // every pixel becoming the entry nearest its colour as SetPixel maps colours. Raises Exception
  // for an empty palette or one of more than 256 entries.
  void ConvertToPalette(std::span<const TColor> Colors);

  // The colour at (X, Y), as 0x00BBGGRR; clWhite outside the picture.
  TColor Pixel(int X, int Y) const;
  // Stores Color (system colours resolved) at (X, Y); outside the picture nothing happens.
  void SetPixel(int X, int Y, TColor Color);
  // The value stored for the pixel: a palette index, a 5-5-5 or 5-6-5 word, or 0x00BBGGRR.
  std::uint32_t RawPixel(int X, int Y) const { return Data[Offset(X, Y)]; }

  // Fills the part of Rect inside Clip and the picture with Color.
  void FillRect(const TRect& Rect, const TRect& Clip, TColor Color);
  // Blends Color over the picture through an 8-bit coverage mask (255 opaque) whose top left
  // pixel lands on (X, Y), only inside Clip and the picture.
  void BlendMask(int X, int Y, const std::uint8_t* Mask, int MaskWidth, int MaskRows, int MaskPitch,
                 TColor Color, const TRect& Clip);

  // Blends a picture of Width x Rows pixels, whose top left pixel lands on (X, Y), over the
  // picture, only inside Clip and the picture. Rgba holds R, G, B and alpha a pixel (Pitch bytes
  // a row), the colours already multiplied by alpha: each pixel becomes the picture's colour plus
  // (255 - alpha) / 255 of the colour below, stored at the bitmap's depth as SetPixel stores it.
  void BlendPremultiplied(int X, int Y, const std::uint8_t* Rgba, int Width, int Rows, std::size_t Pitch,
                          const TRect& Clip);

  // Row Y as R, G, B and an unused byte a pixel (4 x Width bytes): the picture's own memory when it
  // holds its pixels that way (24 and 32 bits), otherwise converted into Scratch, which must hold a
  // row. The row is valid until the picture or Scratch changes.
  const std::uint8_t* RowRGBX(int Y, std::uint8_t* Scratch) const;

  // Writes the picture as a Windows bitmap file: file header, BITMAPINFOHEADER (BI_BITFIELDS with
  // 5-6-5 masks at 16 bits, BI_RGB otherwise, 3780 pixels per metre), the palette for 8 bits and
  // fewer, then the rows bottom-up, each padded to a multiple of four bytes.
  void SaveToStream(TStream& Stream) const;
  // The same into a file created anew; raises EFCreateError or EWriteError naming the file.
  void SaveToFile(const std::string& FileName) const;

  // The drawing canvas of this bitmap; it starts with a solid white brush.
  TCanvas Canvas;

 private:
  std::size_t Offset(int X, int Y) const {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(X);
  }
  // The stored value of a colour (system colours resolved), of an RGB colour, and the colour of a
  // stored value.
  std::uint32_t Encode(TColor Color) const;
  std::uint32_t EncodeRGB(TColor Color) const;
  // Every pixel, held at depth OldBits with OldPalette, encoded anew at the depth and palette set
  // now; the colour caches start again.
  void RecodeFrom(int OldBits, std::span<const TColor> OldPalette);
  TColor Decode(std::uint32_t Value) const;
  std::uint8_t NearestIndex(TColor Color) const;  // through the cache
  std::uint8_t NearestSearch(TColor Color) const;
  void Resize(int NewWidth, int NewHeight);

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  int Bits = 32;
  std::span<const TColor> PaletteOf;
  std::vector<TColor> OwnPalette;  // what PaletteOf shows after ConvertToPalette
  std::vector<std::uint32_t> Data;  // one value a pixel, rows top-down

  // Nearest palette entries of recently mapped colours, direct-mapped by a hash of the colour.
  struct TCacheSlot {
    std::uint32_t Key = 0;  // colour | 0x01000000 when filled
    std::uint8_t Index = 0;
  };
  mutable std::vector<TCacheSlot> NearestCache;

  // The stored values of Color blended over the stored value Below, by coverage (Below itself at
  // 0, Color's value at 255): glyphs are drawn in a few colours over a few backgrounds.
  struct TBlendTable {
    TColor Color = 0;
    std::uint32_t Below = 0;
    bool Used = false;
    std::array<std::uint32_t, 256> Value{};
  };
  const TBlendTable& BlendTableOf(TColor Color, std::uint32_t Below);
  std::uint32_t BlendValue(std::uint32_t Below, TColor Color, unsigned Coverage) const;
  std::vector<TBlendTable> BlendTables;
  std::size_t NextBlendTable = 0;  // the table a new pair replaces
  const TBlendTable* LastBlendTable = nullptr;  // the table used last
};

}  // namespace velto
