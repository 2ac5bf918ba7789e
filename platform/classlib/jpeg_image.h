// A JPEG image made from a bitmap, compressed with libjpeg-turbo when it is saved.
//
// The settings are those of the class library's JPEG component, which the writers never change:
// CompressionQuality 90 and baseline (not progressive) encoding, in colour. The rest are
// libjpeg's defaults: JFIF, YCbCr with 2 x 2 chroma subsampling, Huffman tables not optimised,
// the integer DCT, and no density (aspect ratio 1:1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velto {

class TBitmap;
class TStream;

class TJPEGImage {
 public:
  int CompressionQuality = 90;  // 1 to 100
  bool ProgressiveEncoding = false;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Copies the picture of Bitmap (its colours, whatever its depth).
  void Assign(const TBitmap& Bitmap);
  // The compressed image. Raises Exception naming what libjpeg refused (an empty picture among it).
  std::string Compress() const;
  // Writes the compressed image to Stream.
  void SaveToStream(TStream& Stream) const;
  // Writes it to a file created anew; raises EFCreateError or EWriteError naming the file.
  void SaveToFile(const std::string& FileName) const;

  // Compresses Bitmap with these settings and writes it to a file created anew, the same bytes as
  // Assign and SaveToFile give, without copying the picture. Raises as SaveToFile does.
  void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) const;
  // The same bytes written to Stream. Pictures of different threads may be compressed at once.
  void SaveBitmapToStream(const TBitmap& Bitmap, TStream& Stream) const;

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint8_t> Pixels;  // R, G, B and an unused byte a pixel, rows top-down
};

}  // namespace velto
