// The pictures of one PDF file, as image XObjects: each distinct picture (SamePicture: the same
// bytes) is written once a job, when a page first shows it, and every page that shows it names it
// in its resources as /ImN, N its number in the job from 1.
//
// A JPEG picture goes as its file's bytes, unchanged, for the reader's /DCTDecode; one that the
// filter cannot take (12-bit samples, arithmetic coding, lossless) is decoded like a PNG picture.
// A PNG picture is decoded and its samples compressed for /FlateDecode (grey when every pixel is),
// its alpha, where any pixel is not opaque, as a soft mask (/SMask) of its own, which needs PDF 1.4.
//
// The job remembers the pictures it has written by their bytes, so that a report drawing its logo
// on 10,000 pages holds the logo once. The pictures it keeps for the comparison are held by
// reference (the caller's bytes are not copied) and, beyond MaxHeldBytes of them, the one used
// least recently is forgotten: a picture shown again after that is written again, which costs
// bytes in the file but never shows a wrong picture.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/pdf/pdf_objects.h"
#include <velto/picture.h>

namespace velto {

// What a JPEG file's frame header says: its marker (0xC0 baseline, 0xC1 extended, 0xC2
// progressive, ...), its sample precision and its number of components.
struct TJPEGFrame {
  unsigned Marker = 0;
  unsigned Precision = 0;
  unsigned Components = 0;
};
// The frame of a JPEG file that TPicture has taken (its markers are known to be sound).
TJPEGFrame JPEGFrameOf(std::string_view Bytes);

// A picture as the streams of its image XObject: the entries of the image's dictionary after its
// /Length (without /SMask), its stream's bytes, and, for a picture with transparency, the entries
// and bytes of its soft mask. Version is the least PDF minor version the streams need (2 to 4).
struct TImageStreams {
  std::string Entries;
  std::string Data;
  std::string MaskEntries;
  std::string Mask;
  bool Gray = false;
  int Version = 2;
};
// Encodes Picture. Raises EInvalidPicture when its data cannot be decoded.
TImageStreams EncodeImage(const TPicture& Picture);

class TPDFPictures {
 public:
  // The bytes of pictures kept to find a picture again.
  static constexpr std::size_t MaxHeldBytes = std::size_t{64} << 20;

  // Numbers and writes the images through Objects, which must outlive it; keeps at most HeldLimit
  // bytes of pictures (and always the last one) to find them again.
  explicit TPDFPictures(TPDFObjectWriter& Objects, std::size_t HeldLimit = MaxHeldBytes)
      : Objects(Objects), HeldLimit(HeldLimit) {}

  // Forgets the images of the page before.
  void StartPage();
  // The number N of the image (/ImN) that shows Picture on the current page: the job's own if it
  // has written the same picture, otherwise a new one, encoded now and written by WriteNewImages.
  std::int32_t ImageOf(const TPicture& Picture);
  // The resources' XObject dictionary of the page's images, "/XObject << /Im1 9 0 R >>"; empty
  // when the page shows no picture.
  std::string XObjectDictionary() const;
  // What the page's procedure set adds for its images: " /ImageB" for grey ones, " /ImageC" for
  // colour ones, both, or nothing.
  std::string ProcSetNames() const;
  // The image objects (and soft masks) of the pictures new on this page, once the page's
  // resources are written.
  void WriteNewImages();

  // Images written in the job so far, soft masks not counted.
  std::int32_t ImageCount() const { return NextNumber - 1; }

 private:
  struct TJobImage {
    TPicture Picture;
    std::int32_t Number;
    std::int32_t ObjNo;
    bool Gray;
  };
  struct TPageImage {
    std::int32_t Number;
    std::int32_t ObjNo;
    bool Gray;
  };
  struct TNewImage {
    std::int32_t ObjNo;
    TImageStreams Streams;
  };
  using TImages = std::list<TJobImage>;  // most recently used first

  // Remembers a new image, forgetting the least recently used ones beyond HeldLimit.
  void Remember(TJobImage Image);

  TPDFObjectWriter& Objects;
  std::size_t HeldLimit;
  TImages Images;
  std::unordered_multimap<std::uint64_t, TImages::iterator> ImagesByHash;
  std::size_t HeldBytes = 0;
  std::int32_t NextNumber = 1;
  std::vector<TPageImage> PageImages;  // in order of first use on the page
  std::unordered_set<std::int32_t> PageNumbers;
  std::vector<TNewImage> NewImages;
};

}  // namespace velto
