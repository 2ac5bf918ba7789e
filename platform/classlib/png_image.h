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
  // libpng's PNG_FILTER_ flags for the rows. Level 1 without filtering is the fastest setting tried
  // on pages of text and among the smallest: filtering the rows (Up) is slower and larger on text,
  // which has few gradients; a higher level trying every filter costs several times the time for
  // no steady gain; run-length coding alone is no faster and much larger on anti-aliased text. At
  // 8 bits (palette indices) filtering only enlarges the file. bench_image's BM_PNGCompression
  // prints the time and size of each of these settings on a ledger page.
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
