// A PNG file read back for the tests, without libpng: its chunks (each CRC checked), the header,
// the palette, and the pixels (the image data inflated with zlib and unfiltered). Reads only what
// our writer makes: not interlaced, 8-bit RGB or a palette of 1, 4 or 8 bits. Tests that include
// it link ZLIB::ZLIB.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <velto/graphics.h>
#include <velto/pixel_format.h>

namespace velto::test {

// How our writer stores each pixel format: colour type 3 (a palette) or 2 (RGB), the bits a
// sample, and the palette's entries.
struct TPNGLayout {
  TPixelFormat Format;
  int ColourType, BitDepth;
  std::size_t PaletteEntries;
};
inline constexpr TPNGLayout PNGLayouts[] = {
    {pf1bit, 3, 1, 2},  {pf4bit, 3, 4, 16}, {pf8bit, 3, 8, 256}, {pf15bit, 2, 8, 0},  {pf16bit, 2, 8, 0},
    {pf24bit, 2, 8, 0}, {pf32bit, 2, 8, 0}, {pfDevice, 2, 8, 0}, {pfCustom, 2, 8, 0},
};

struct TPNGChunk {
  std::string Type;
  std::string Data;
  bool CrcGood = false;
};

struct TPNGFile {
  bool Signature = false;
  std::vector<TPNGChunk> Chunks;
  // IHDR
  std::uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColourType = -1, Compression = -1, Filter = -1, Interlace = -1;
  std::vector<TColor> Palette;  // PLTE, as 0x00BBGGRR
  std::vector<TColor> Pixels;   // rows top-down; empty when the data would not decode
  std::string Error;            // why the pixels did not decode

  // The chunk types in file order.
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const TPNGChunk& c : Chunks) types.push_back(c.Type);
    return types;
  }
  TColor Pixel(std::uint32_t X, std::uint32_t Y) const { return Pixels[Y * Width + X]; }
};

// Red, green and blue as a colour value 0x00BBGGRR.
inline TColor PNGColour(unsigned R, unsigned G, unsigned B) { return R | G << 8 | B << 16; }

inline std::uint32_t PNGU32(const std::string& B, std::size_t At) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(B[At])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(B[At + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(B[At + 2])) << 8 |
         static_cast<std::uint8_t>(B[At + 3]);
}

inline TPNGFile ReadPNG(const std::string& Bytes) {
  TPNGFile f;
  f.Signature = Bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0;
  std::size_t at = 8;
  std::string idat;
  while (at + 12 <= Bytes.size()) {
    const std::uint32_t length = PNGU32(Bytes, at);
    if (at + 12 + length > Bytes.size()) break;
    TPNGChunk c;
    c.Type = Bytes.substr(at + 4, 4);
    c.Data = Bytes.substr(at + 8, length);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(Bytes.data() + at + 4), length + 4);
    c.CrcGood = crc == PNGU32(Bytes, at + 8 + length);
    at += 12 + length;
    if (c.Type == "IHDR" && c.Data.size() == 13) {
      f.Width = PNGU32(c.Data, 0);
      f.Height = PNGU32(c.Data, 4);
      f.BitDepth = static_cast<std::uint8_t>(c.Data[8]);
      f.ColourType = static_cast<std::uint8_t>(c.Data[9]);
      f.Compression = static_cast<std::uint8_t>(c.Data[10]);
      f.Filter = static_cast<std::uint8_t>(c.Data[11]);
      f.Interlace = static_cast<std::uint8_t>(c.Data[12]);
    } else if (c.Type == "PLTE") {
      for (std::size_t i = 0; i + 2 < c.Data.size(); i += 3)
        f.Palette.push_back(PNGColour(static_cast<std::uint8_t>(c.Data[i]),
                                      static_cast<std::uint8_t>(c.Data[i + 1]),
                                      static_cast<std::uint8_t>(c.Data[i + 2])));
    } else if (c.Type == "IDAT") {
      idat += c.Data;
    }
    f.Chunks.push_back(std::move(c));
  }
  if (at != Bytes.size()) f.Error = "bytes after the last whole chunk";

  // The filtered rows: a filter byte, then the row's bytes.
  const int channels = f.ColourType == 2 ? 3 : 1;
  const std::size_t bpp = f.ColourType == 2 ? 3 : 1;  // bytes a filter looks back
  const std::size_t rowBytes = (static_cast<std::size_t>(f.Width) * channels * f.BitDepth + 7) / 8;
  std::string raw((rowBytes + 1) * f.Height, '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      rawSize != raw.size()) {
    if (f.Error.empty()) f.Error = "the image data does not inflate to the rows";
    return f;
  }
  std::vector<std::uint8_t> previous(rowBytes, 0), row(rowBytes);
  f.Pixels.reserve(static_cast<std::size_t>(f.Width) * f.Height);
  for (std::uint32_t y = 0; y < f.Height; ++y) {
    const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(raw.data()) + y * (rowBytes + 1);
    const int filter = in[0];
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      int predictor = 0;
      switch (filter) {
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
      }
      row[i] = static_cast<std::uint8_t>(in[1 + i] + predictor);
    }
    for (std::uint32_t x = 0; x < f.Width; ++x) {
      if (f.ColourType == 2) {
        f.Pixels.push_back(PNGColour(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * f.BitDepth;
        const unsigned index = (row[bit / 8] >> (8 - f.BitDepth - bit % 8)) & ((1u << f.BitDepth) - 1);
        f.Pixels.push_back(index < f.Palette.size() ? f.Palette[index] : 0xFFFFFFFF);
      }
    }
    previous = row;
  }
  return f;
}

}  // namespace velto::test
