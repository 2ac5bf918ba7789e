#include "formats/pdf/pdf_pictures.h"

#include <algorithm>

#include "formats/pdf/pdf_compress.h"
#include "formats/pdf/pdf_syntax.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/picture_pixels.h"

namespace velto {

namespace {

unsigned BigEndian16(const unsigned char* P) { return static_cast<unsigned>(P[0]) << 8 | P[1]; }

// The entries of an image's dictionary: its size, colour space, eight bits a sample and filter.
std::string ImageEntries(std::int32_t Width, std::int32_t Height, bool Gray, std::string_view Filter) {
  std::string s = " /Type /XObject /Subtype /Image /Width ";
  AppendInt(s, Width);
  s += " /Height ";
  AppendInt(s, Height);
  s += Gray ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
  s += " /BitsPerComponent 8 /Filter /";
  s += Filter;
  return s;
}

// A JPEG file that a reader's /DCTDecode shows as it is: Huffman-coded (baseline, extended or
// progressive), eight bits a sample, grey or colour.
bool PassesThrough(const TJPEGFrame& Frame) {
  return Frame.Marker >= 0xC0 && Frame.Marker <= 0xC2 && Frame.Precision == 8 &&
         (Frame.Components == 1 || Frame.Components == 3);
}

// A picture decoded to its pixels: the samples (grey where every pixel is grey) compressed, and the
// alpha as a soft mask where any pixel is not opaque.
TImageStreams EncodePixels(const TPicture& Picture) {
  TPicturePixels pixels = DecodePicture(Picture);
  std::vector<std::uint8_t>& rgba = pixels.Rgba;
  const std::size_t count = rgba.size() / 4;
  bool gray = true, opaque = true;
  for (std::size_t i = 0; i < count && (gray || opaque); ++i) {
    const std::uint8_t* p = &rgba[4 * i];
    gray = gray && p[0] == p[1] && p[1] == p[2];
    opaque = opaque && p[3] == 255;
  }
  TImageStreams s;
  s.Gray = gray;
  if (!opaque) {
    std::string alpha(count, '\0');
    for (std::size_t i = 0; i < count; ++i) alpha[i] = static_cast<char>(rgba[4 * i + 3]);
    s.Mask = FlateEncode(alpha);
    s.MaskEntries = ImageEntries(pixels.Width, pixels.Height, true, "FlateDecode");
    s.Version = 4;  // soft masks came with PDF 1.4
  }
  // The samples are packed in place, over the pixels they came from: a large picture is held once.
  const std::size_t channels = gray ? 1 : 3;
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t c = 0; c < channels; ++c) rgba[channels * i + c] = rgba[4 * i + c];
  s.Data = FlateEncode(std::string_view(reinterpret_cast<const char*>(rgba.data()), channels * count));
  s.Entries = ImageEntries(pixels.Width, pixels.Height, gray, "FlateDecode");
  return s;
}

}  // namespace

TJPEGFrame JPEGFrameOf(std::string_view Bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t n = Bytes.size();
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) break;
    if (p[at + 1] == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    const unsigned marker = p[at + 1];
    const std::size_t length = BigEndian16(p + at + 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && length >= 8 && at + 4 + 6 <= n) return {marker, p[at + 4], p[at + 9]};
    at += 2 + length;
  }
  return {};
}

TImageStreams EncodeImage(const TPicture& Picture) {
  if (Picture.Format() == TPictureFormat::pfJPEG) {
    const TJPEGFrame frame = JPEGFrameOf(Picture.Bytes());
    if (PassesThrough(frame)) {
      TImageStreams s;
      s.Gray = frame.Components == 1;
      s.Entries = ImageEntries(Picture.PixelWidth(), Picture.PixelHeight(), s.Gray, "DCTDecode");
      s.Data = Picture.Bytes();
      s.Version = frame.Marker == 0xC2 ? 3 : 2;  // progressive JPEG came with PDF 1.3
      return s;
    }
  }
  return EncodePixels(Picture);
}

// --- The job's pictures ---------------------------------------------------------------------------

void TPDFPictures::StartPage() {
  PageImages.clear();
  PageNumbers.clear();
}

std::int32_t TPDFPictures::ImageOf(const TPicture& Picture) {
  const TJobImage* found = nullptr;
  auto [begin, end] = ImagesByHash.equal_range(Picture.Hash());
  for (auto it = begin; it != end; ++it)
    if (SamePicture(it->second->Picture, Picture)) {
      Images.splice(Images.begin(), Images, it->second);  // now the most recently used
      found = &*it->second;
      break;
    }
  if (!found) {
    TImageStreams streams = EncodeImage(Picture);
    Objects.RequireVersion(streams.Version);
    const bool gray = streams.Gray;
    const std::int32_t objNo = Objects.NewObject();
    NewImages.push_back({objNo, std::move(streams)});
    Remember({Picture, NextNumber++, objNo, gray});
    found = &Images.front();
  }
  if (PageNumbers.insert(found->Number).second)
    PageImages.push_back({found->Number, found->ObjNo, found->Gray});
  return found->Number;
}

void TPDFPictures::Remember(TJobImage Image) {
  HeldBytes += Image.Picture.Bytes().size();
  const std::uint64_t hash = Image.Picture.Hash();
  Images.push_front(std::move(Image));
  ImagesByHash.emplace(hash, Images.begin());
  while (HeldBytes > HeldLimit && Images.size() > 1) {
    const auto last = std::prev(Images.end());
    auto [begin, end] = ImagesByHash.equal_range(last->Picture.Hash());
    for (auto it = begin; it != end; ++it)
      if (it->second == last) {
        ImagesByHash.erase(it);
        break;
      }
    HeldBytes -= last->Picture.Bytes().size();
    Images.erase(last);
  }
}

std::string TPDFPictures::XObjectDictionary() const {
  if (PageImages.empty()) return {};
  std::string s = "/XObject << ";
  for (const TPageImage& image : PageImages) {
    s += "/Im";
    AppendInt(s, image.Number);
    s += ' ';
    AppendRef(s, image.ObjNo);
    s += ' ';
  }
  s += ">>";
  return s;
}

std::string TPDFPictures::ProcSetNames() const {
  const bool gray =
      std::any_of(PageImages.begin(), PageImages.end(), [](const TPageImage& I) { return I.Gray; });
  const bool colour =
      std::any_of(PageImages.begin(), PageImages.end(), [](const TPageImage& I) { return !I.Gray; });
  std::string s;
  if (gray) s += " /ImageB";
  if (colour) s += " /ImageC";
  return s;
}

void TPDFPictures::WriteNewImages() {
  // The data are compressed already (or JPEG): the writer takes them as they are.
  for (TNewImage& image : NewImages) {
    TImageStreams& s = image.Streams;
    if (s.Mask.empty()) {
      Objects.WriteStreamObject(image.ObjNo, s.Entries, s.Data, true);
      continue;
    }
    const std::int32_t mask = Objects.NewObject();
    Objects.WriteStreamObject(image.ObjNo, s.Entries + RefLine(" /SMask ", mask), s.Data, true);
    Objects.WriteStreamObject(mask, s.MaskEntries, s.Mask, true);
  }
  NewImages.clear();
}

}  // namespace velto
