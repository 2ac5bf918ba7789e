#include "platform/classlib/png_image.h"

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/encoded_image.h"
#include "platform/classlib/streams.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

// libpng reports errors through its error function, which must not return: the message is kept
// and control jumps back to the setjmp in EncodeInto, over C frames only. A warning is kept too:
// libpng gives the reason of some errors only as a warning before them ("Image width is zero in
// IHDR", then "Invalid IHDR data").
struct TPNGError {
  char Message[256];
  char Warning[128];
};

void ErrorExit(png_structp Png, png_const_charp Message) {
  TPNGError* error = static_cast<TPNGError*>(png_get_error_ptr(Png));
  const char* text = Message ? Message : "unknown error";
  if (error->Warning[0])
    std::snprintf(error->Message, sizeof error->Message, "%s (%s)", text, error->Warning);
  else
    std::snprintf(error->Message, sizeof error->Message, "%s", text);
  png_longjmp(Png, 1);
}

void KeepWarning(png_structp Png, png_const_charp Message) {
  TPNGError* error = static_cast<TPNGError*>(png_get_error_ptr(Png));
  if (!error->Warning[0] && Message) std::snprintf(error->Warning, sizeof error->Warning, "%s", Message);
}

void WriteData(png_structp Png, png_bytep Data, png_size_t Length) {
  TEncodedImage& out = *static_cast<TEncodedImage*>(png_get_io_ptr(Png));
  if (Length > out.Capacity - out.Size) {
    std::size_t capacity = out.Capacity ? out.Capacity : 64 * 1024;
    while (Length > capacity - out.Size) capacity *= 2;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(out.Data, capacity));
    if (!grown) png_error(Png, "out of memory for the compressed image");
    out.Data = grown;
    out.Capacity = capacity;
  }
  std::memcpy(out.Data + out.Size, Data, Length);
  out.Size += Length;
}

void FlushData(png_structp) {}

// What EncodeInto writes: the picture, its colour type and depth, and a row of scratch.
struct TImage {
  const TBitmap* Bitmap = nullptr;
  int Bits = 0;       // of the bitmap
  int FileDepth = 8;  // bits a sample in the file
  bool Palette = false;
  std::uint8_t* Row = nullptr;  // one row of the file (palette) or of R, G, B, X pixels
  int Level = 1;
  int Filters = PNG_FILTER_NONE;
  int Strategy = Z_DEFAULT_STRATEGY;
};

// Row Y of a palette picture as packed indices, the leftmost pixel in the highest bits.
void PackIndices(const TBitmap& Bitmap, int Y, int Bits, std::uint8_t* Out) {
  const int width = Bitmap.Width();
  if (Bits == 8) {
    for (int x = 0; x < width; ++x) Out[x] = static_cast<std::uint8_t>(Bitmap.RawPixel(x, Y));
    return;
  }
  const int perByte = 8 / Bits;
  std::memset(Out, 0, static_cast<std::size_t>((width * Bits + 7) / 8));
  for (int x = 0; x < width; ++x) {
    const int shift = 8 - Bits * (x % perByte + 1);
    Out[x / perByte] = static_cast<std::uint8_t>(Out[x / perByte] | (Bitmap.RawPixel(x, Y) << shift));
  }
}

// Runs the compression into Out; no C++ object with a destructor lives in this frame or in the
// callbacks libpng calls, so longjmp is safe. Returns false with Error->Message filled when libpng
// failed.
bool EncodeInto(const TImage* Image, TEncodedImage* Out, TPNGError* Error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, Error, ErrorExit, KeepWarning);
  if (!png) {
    std::snprintf(Error->Message, sizeof Error->Message, "out of memory for the encoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(Error->Message, sizeof Error->Message, "out of memory for the encoder");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, Out, WriteData, FlushData);
  const TBitmap& bitmap = *Image->Bitmap;
  const png_uint_32 width = static_cast<png_uint_32>(bitmap.Width());
  const png_uint_32 height = static_cast<png_uint_32>(bitmap.Height());
  png_set_IHDR(png, info, width, height, Image->FileDepth,
               Image->Palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (Image->Palette) {
    png_color palette[256];
    const auto colours = bitmap.Palette();
    for (std::size_t i = 0; i < colours.size(); ++i) {  // colours are 0x00BBGGRR
      palette[i].red = static_cast<png_byte>(colours[i] & 0xFF);
      palette[i].green = static_cast<png_byte>((colours[i] >> 8) & 0xFF);
      palette[i].blue = static_cast<png_byte>((colours[i] >> 16) & 0xFF);
    }
    png_set_PLTE(png, info, palette, static_cast<int>(colours.size()));
  }
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
  png_set_compression_level(png, Image->Level);
  png_set_compression_strategy(png, Image->Strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, Image->Filters);
  png_write_info(png, info);
  if (!Image->Palette) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows are R, G, B, X
  for (int y = 0; y < static_cast<int>(height); ++y) {
    if (Image->Palette) {
      PackIndices(bitmap, y, Image->Bits, Image->Row);
      png_write_row(png, Image->Row);
    } else {
      png_write_row(png, bitmap.RowRGBX(y, Image->Row));
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string_view TPNGImage::CompressToBuffer(const TBitmap& Bitmap) const {
  TImage image;
  image.Bitmap = &Bitmap;
  image.Bits = Bitmap.BitsPerPixel();
  image.Palette = image.Bits <= 8;
  image.FileDepth = image.Palette ? image.Bits : 8;
  image.Level = CompressionLevel;
  image.Filters = Filters;
  image.Strategy = CompressionStrategy;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(Bitmap.Width()) * 4 + 1);
  image.Row = row.data();
  TEncodedImage& out = ThreadEncodedImage();
  out.Size = 0;
  TPNGError error{};
  if (!EncodeInto(&image, &out, &error))
    throw Exception(std::string("Cannot compress the PNG image: ") + error.Message);
  return std::string_view(reinterpret_cast<const char*>(out.Data), out.Size);
}

std::string TPNGImage::Compress(const TBitmap& Bitmap) const {
  std::string bytes(CompressToBuffer(Bitmap));
  ReleaseLargeEncodedImage();
  return bytes;
}

void TPNGImage::SaveBitmapToStream(const TBitmap& Bitmap, TStream& Stream) const {
  const std::string_view bytes = CompressToBuffer(Bitmap);
  try {
    Stream.Write(bytes);
  } catch (...) {
    ReleaseLargeEncodedImage();
    throw;
  }
  ReleaseLargeEncodedImage();
}

void TPNGImage::SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) const {
  TFileStream file(FileName);
  SaveBitmapToStream(Bitmap, file);
  file.Close();
}

}  // namespace velto
