#include "platform/classlib/jpeg_image.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/encoded_image.h"
#include "platform/classlib/streams.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

// libjpeg reports errors through error_exit, which must not return: jump back out of the C code.
struct TJPEGError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr Info) {
  TJPEGError* error = reinterpret_cast<TJPEGError*>(Info->err);
  (*Info->err->format_message)(Info, error->Message);
  std::longjmp(error->Jump, 1);
}

void Quiet(j_common_ptr, int) {}

struct TDestination {
  jpeg_destination_mgr Manager;
  TEncodedImage* Output;
};

void InitDestination(j_compress_ptr Info) {
  TDestination* dest = reinterpret_cast<TDestination*>(Info->dest);
  TEncodedImage& out = *dest->Output;
  if (out.Capacity == 0) {
    out.Data = static_cast<unsigned char*>(std::malloc(64 * 1024));
    if (!out.Data) ERREXIT1(Info, JERR_OUT_OF_MEMORY, 0);
    out.Capacity = 64 * 1024;
  }
  dest->Manager.next_output_byte = out.Data;
  dest->Manager.free_in_buffer = out.Capacity;
}

boolean GrowDestination(j_compress_ptr Info) {
  TDestination* dest = reinterpret_cast<TDestination*>(Info->dest);
  TEncodedImage& out = *dest->Output;
  const std::size_t used = out.Capacity;  // the buffer is full when libjpeg asks
  unsigned char* grown = static_cast<unsigned char*>(std::realloc(out.Data, 2 * out.Capacity));
  if (!grown) ERREXIT1(Info, JERR_OUT_OF_MEMORY, 1);
  out.Data = grown;
  out.Capacity *= 2;
  dest->Manager.next_output_byte = out.Data + used;
  dest->Manager.free_in_buffer = out.Capacity - used;
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  TDestination* dest = reinterpret_cast<TDestination*>(Info->dest);
  dest->Output->Size = dest->Output->Capacity - dest->Manager.free_in_buffer;
}

// Where the rows come from: R, G, B, X rows of a copied picture, or the rows of a bitmap, which
// a picture of fewer than 24 bits converts into Scratch (RowsAtOnce rows).
struct TRows {
  const std::uint8_t* Pixels = nullptr;
  const TBitmap* Bitmap = nullptr;
  std::uint8_t* Scratch = nullptr;
  int Width = 0;
  int Height = 0;
};

// Rows are handed to libjpeg an MCU row (16 rows at 2 x 2 subsampling) at a time.
constexpr int RowsAtOnce = 16;

void FillRows(const TRows& Rows, int First, int Count, JSAMPROW* Out) {
  const std::size_t stride = static_cast<std::size_t>(Rows.Width) * 4;
  for (int i = 0; i < Count; ++i)
    Out[i] = const_cast<JSAMPROW>(
        Rows.Pixels ? Rows.Pixels + static_cast<std::size_t>(First + i) * stride
                    // 24 and 32-bit pictures give their own rows and have no scratch rows
                    : Rows.Bitmap->RowRGBX(First + i, Rows.Scratch ? Rows.Scratch + i * stride : nullptr));
}

// Runs the compression into Out; no C++ object with a destructor lives in this frame, so longjmp
// is safe. Returns false with Error->Message filled when libjpeg failed.
bool CompressInto(const TRows* Rows, int Quality, bool Progressive, TEncodedImage* Out, TJPEGError* Error) {
  jpeg_compress_struct info;
  TDestination dest;
  info.err = jpeg_std_error(&Error->Manager);
  Error->Manager.error_exit = ErrorExit;
  Error->Manager.emit_message = Quiet;
  if (setjmp(Error->Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  dest.Manager.init_destination = InitDestination;
  dest.Manager.empty_output_buffer = GrowDestination;
  dest.Manager.term_destination = TermDestination;
  dest.Output = Out;
  info.dest = &dest.Manager;
  info.image_width = static_cast<JDIMENSION>(Rows->Width);
  info.image_height = static_cast<JDIMENSION>(Rows->Height);
  // libjpeg converts R, G, B, X pixels to YCbCr exactly as it converts R, G, B ones.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Quality, TRUE);
  if (Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  JSAMPROW rows[RowsAtOnce];
  while (info.next_scanline < info.image_height) {
    const int first = static_cast<int>(info.next_scanline);
    const int count = std::min(RowsAtOnce, Rows->Height - first);
    FillRows(*Rows, first, count, rows);
    jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The compressed image in the thread's output buffer.
std::string_view CompressRows(const TRows& Rows, int Quality, bool Progressive) {
  TEncodedImage& out = ThreadEncodedImage();
  out.Size = 0;
  TJPEGError error{};
  if (!CompressInto(&Rows, Quality, Progressive, &out, &error))
    throw Exception(std::string("Cannot compress the JPEG image: ") + error.Message);
  return std::string_view(reinterpret_cast<const char*>(out.Data), out.Size);
}

// Writes the compressed image to a file created anew.
void WriteFile(const std::string& FileName, std::string_view Bytes) {
  try {
    TFileStream file(FileName);
    file.Write(Bytes);
    file.Close();
  } catch (...) {
    ReleaseLargeEncodedImage();
    throw;
  }
  ReleaseLargeEncodedImage();
}

}  // namespace

void TJPEGImage::Assign(const TBitmap& Bitmap) {
  FWidth = Bitmap.Width();
  FHeight = Bitmap.Height();
  const std::size_t stride = static_cast<std::size_t>(FWidth) * 4;
  Pixels.resize(stride * static_cast<std::size_t>(FHeight));
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* row = Pixels.data() + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* from = Bitmap.RowRGBX(y, row);
    if (from != row) std::memcpy(row, from, stride);
  }
}

std::string TJPEGImage::Compress() const {
  TRows rows;
  rows.Pixels = Pixels.data();
  rows.Width = FWidth;
  rows.Height = FHeight;
  std::string bytes(CompressRows(rows, CompressionQuality, ProgressiveEncoding));
  ReleaseLargeEncodedImage();
  return bytes;
}

void TJPEGImage::SaveToStream(TStream& Stream) const { Stream.Write(Compress()); }

void TJPEGImage::SaveToFile(const std::string& FileName) const {
  TRows rows;
  rows.Pixels = Pixels.data();
  rows.Width = FWidth;
  rows.Height = FHeight;
  WriteFile(FileName, CompressRows(rows, CompressionQuality, ProgressiveEncoding));
}

namespace {
// Compresses Bitmap's rows and hands the bytes, from the thread's output buffer, to Put.
template <class TPut>
void CompressBitmap(const TBitmap& Bitmap, int Quality, bool Progressive, TPut&& Put) {
  std::vector<std::uint8_t> scratch;
  if (Bitmap.BitsPerPixel() < 24) scratch.resize(static_cast<std::size_t>(Bitmap.Width()) * 4 * RowsAtOnce);
  TRows rows;
  rows.Bitmap = &Bitmap;
  rows.Scratch = scratch.data();
  rows.Width = Bitmap.Width();
  rows.Height = Bitmap.Height();
  Put(CompressRows(rows, Quality, Progressive));
}
}  // namespace

void TJPEGImage::SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) const {
  CompressBitmap(Bitmap, CompressionQuality, ProgressiveEncoding,
                 [&](std::string_view Bytes) { WriteFile(FileName, Bytes); });
}

void TJPEGImage::SaveBitmapToStream(const TBitmap& Bitmap, TStream& Stream) const {
  CompressBitmap(Bitmap, CompressionQuality, ProgressiveEncoding, [&](std::string_view Bytes) {
    try {
      Stream.Write(Bytes);
    } catch (...) {
      ReleaseLargeEncodedImage();
      throw;
    }
    ReleaseLargeEncodedImage();
  });
}

}  // namespace velto
