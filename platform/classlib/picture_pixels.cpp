/*
 * Turns a picture's stored bytes into RGBA rows, through libpng's simplified API or libjpeg
 * according to the format found when the picture was created. Both paths end in the same layout
 * and turn a library's failure into EInvalidPicture with its message. libpng reports by return
 * value, but libjpeg by a callback that may not return, so its decoding sits in an inner function
 * that yields false and leaves the throwing to its caller. Nothing is kept between calls.
 */
#include "platform/classlib/picture_pixels.h"

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>

namespace velto {

namespace {

TPicturePixels DecodePNG(const TPicture& Picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string_view bytes = Picture.Bytes();
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw EInvalidPicture(std::string("the PNG picture cannot be decoded: ") + image.message);
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer from it: 10 x 5 pixels need 200
  // bytes.
  image.format = PNG_FORMAT_RGBA;
  TPicturePixels pixels;
  pixels.Width = static_cast<std::int32_t>(image.width);
  pixels.Height = static_cast<std::int32_t>(image.height);
  pixels.Rgba.resize(PNG_IMAGE_SIZE(image));
  // No background is given, so alpha is kept; a stride of 0 means rows without padding.
  if (!png_image_finish_read(&image, nullptr, pixels.Rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    throw EInvalidPicture("the PNG picture cannot be decoded: " + message);
  }
  return pixels;
}

// libjpeg reports errors through error_exit, which must not return: the message is kept and
// control jumps back to the setjmp in DecodeJPEG, over C frames only.
struct TJPEGError {
  // Must stay the first member: JPEGErrorExit casts the manager's address back to the whole
  // TJPEGError.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JPEGErrorExit(j_common_ptr Info) {
  TJPEGError* error = reinterpret_cast<TJPEGError*>(Info->err);
  (*Info->err->format_message)(Info, error->Message);
  std::longjmp(error->Jump, 1);
}

void JPEGWarning(j_common_ptr, int) {}  // a damaged stretch of data still decodes

// The decoding itself, with nothing that has a destructor between its setjmp and longjmp.
bool DecodeJPEGInto(const unsigned char* Bytes, unsigned long Size, TPicturePixels& Pixels, TJPEGError& Error) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JPEGErrorExit;
  Error.Manager.emit_message = JPEGWarning;
  // Comes before the first libjpeg call that can fail, so that the jump has a live target.
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Bytes, Size);
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, which puts in a default, and before decompression starts, which
  // fixes the output. Grey pictures are expanded too, and alpha is filled with 255.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  Pixels.Width = static_cast<std::int32_t>(info.output_width);
  Pixels.Height = static_cast<std::int32_t>(info.output_height);
  Pixels.Rgba.resize(static_cast<std::size_t>(info.output_width) * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    // Each row is decoded straight into its place; jpeg_read_scanlines advances output_scanline,
    // which ends the loop.
    JSAMPROW row = Pixels.Rgba.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

TPicturePixels DecodeJPEG(const TPicture& Picture) {
  const std::string_view bytes = Picture.Bytes();
  TPicturePixels pixels;
  TJPEGError error{};
  if (!DecodeJPEGInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned long>(bytes.size()), pixels, error))
    throw EInvalidPicture(std::string("the JPEG picture cannot be decoded: ") + error.Message);
  return pixels;
}

}  // namespace

TPicturePixels DecodePicture(const TPicture& Picture) {
  // Needed because a picture without data calls itself PNG; it gives 0 x 0 and no bytes instead of
  // a decoding error.
  if (Picture.Empty()) return {};
  return Picture.Format() == TPictureFormat::pfPNG ? DecodePNG(Picture) : DecodeJPEG(Picture);
}

}  // namespace velto
