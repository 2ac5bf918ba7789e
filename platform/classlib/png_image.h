// A bitmap saved as a PNG image, compressed with libpng.
//
// The image keeps the bitmap's pixels without loss:
//   1, 4 and 8 bits   colour type 3 (palette) at that bit depth, PLTE holding exactly the bitmap's
//                     palette (2, 16 or 256 entries), each pixel its palette index
//   15 and 16 bits    colour type 2 (RGB), 8 bits a channel, each 5 or 6-bit channel widened as
//                     the bitmap reads it back (the top bits repeated below: 31 gives 255)
//   24 and 32 bits    colour type 2 (RGB), 8 bits a channel; the unused byte is dropped
// Not interlaced, with a pHYs chunk of 3780 pixels per metre (96 pixels per inch, as the bitmap
// file says) and nothing else besides IHDR, PLTE, IDAT and IEND: no time, no text, so that the
// same picture always gives the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace velto {

class TBitmap;
class TStream;

class TPNGImage {
 public:
  // zlib's level, 0 (stored) to 9, and strategy (Z_DEFAULT_STRATEGY 0, Z_RLE 3, ...), and
  // libpng's PNG_FILTER_ flags for the rows. Chosen on the sample report's first page and a ledger
  // page of the benchmarks (A4, 793 x 1122): level 1 without filtering is the fastest setting
  // tried and among the smallest on pages of text. At 24 bits it is 15 % faster than level 1 with
  // the Up filter and 10 to 15 % smaller (the ledger: about 9.5 ms and 242 KB a page, 9 % of the
  // bitmap file; the sample: 5 ms, 45 KB, 1.7 %); level 6 trying every filter takes four times as
  // long for a file 15 % smaller on the sample and 8 % larger on the ledger; run-length coding
  // alone is no faster and on anti-aliased text twice as large. At 8 bits (palette indices)
  // filtering only enlarges the file.
  int CompressionLevel = 1;
  int CompressionStrategy = 0;
  int Filters = 0x08;  // PNG_FILTER_NONE

  // The image of Bitmap. Raises Exception naming what libpng refused (an empty picture among it).
  std::string Compress(const TBitmap& Bitmap) const;
  // Writes it to Stream. Pictures of different threads may be compressed at once.
  void SaveBitmapToStream(const TBitmap& Bitmap, TStream& Stream) const;
  // Writes it to a file created anew; raises EFCreateError or EWriteError naming the file.
  void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) const;

 private:
  // The image in the calling thread's output buffer, valid until its next image.
  std::string_view CompressToBuffer(const TBitmap& Bitmap) const;
};

}  // namespace velto
