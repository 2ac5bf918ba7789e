#include "platform/classlib/jpeg_image.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/streams.h"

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

// Runs the compression; no C++ object with a destructor lives in this frame, so longjmp is safe.
// Returns false with Error->Message filled when libjpeg failed.
bool CompressInto(const std::uint8_t* Pixels, int Width, int Height, int Quality, bool Progressive,
                  unsigned char** Out, unsigned long* OutSize, TJPEGError* Error) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&Error->Manager);
  Error->Manager.error_exit = ErrorExit;
  Error->Manager.emit_message = Quiet;
  if (setjmp(Error->Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, Out, OutSize);
  info.image_width = static_cast<JDIMENSION>(Width);
  info.image_height = static_cast<JDIMENSION>(Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Quality, TRUE);
  if (Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(Width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Pixels + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

void TJPEGImage::Assign(const TBitmap& Bitmap) {
  FWidth = Bitmap.Width();
  FHeight = Bitmap.Height();
  Pixels.resize(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight) * 3);
  for (int y = 0; y < FHeight; ++y)
    Bitmap.ReadRowRGB(y, Pixels.data() + static_cast<std::size_t>(y) * FWidth * 3);
}

std::string TJPEGImage::Compress() const {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  TJPEGError error{};
  const bool ok = CompressInto(Pixels.data(), FWidth, FHeight, CompressionQuality, ProgressiveEncoding, &out,
                               &size, &error);
  std::string bytes;
  if (ok && out) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  if (!ok) throw Exception(std::string("Cannot compress the JPEG image: ") + error.Message);
  return bytes;
}

void TJPEGImage::SaveToStream(TStream& Stream) const { Stream.Write(Compress()); }

void TJPEGImage::SaveToFile(const std::string& FileName) const {
  const std::string bytes = Compress();
  TFileStream file(FileName);
  file.Write(bytes);
  file.Close();
}

}  // namespace velto
