// Pictures, rules, boxes and links: what a report draws besides its text.
//
// A picture is a PNG or JPEG image held as its file's bytes, checked once when it is made and
// shared by every copy: a report draws the same logo on every page without copying it, and the
// writers know it for the same picture (SamePicture) so that a file holds it once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <velto/exceptions.h>
#include <velto/graphics.h>

namespace velto {

// Bytes that are not a picture the module takes: not PNG or JPEG, cut short, too large, or a
// file that cannot be read. The message says which.
class EInvalidPicture : public Exception {
 public:
  using Exception::Exception;
};

enum class TPictureFormat : std::uint8_t { pfPNG, pfJPEG };

class TPicture {
 public:
  // The largest picture taken: a side of at most MaxSide pixels, at most MaxPixels in all.
  static constexpr std::int64_t MaxSide = 30000;
  static constexpr std::int64_t MaxPixels = 100'000'000;
  // The largest picture file read: 1 GB.
  static constexpr std::uintmax_t MaxFileBytes = std::uintmax_t{1} << 30;

  // No picture: drawing it draws nothing.
  TPicture() = default;

  // The picture whose file's bytes these are. Raises EInvalidPicture when they are not a whole
  // PNG or JPEG file within the limits. Description is the text shown to readers that cannot see
  // it (an HTML page's alt text, a PDF's alternate text); it may be empty.
  static TPicture FromBytes(std::string Bytes, std::string Description = {});
  // The picture in the file Path. Raises EInvalidPicture when the file cannot be read, is not a
  // regular file (a device such as /dev/zero would be read without end), holds more than
  // MaxFileBytes or holds no picture taken, naming the file.
  static TPicture FromFile(const std::string& Path, std::string Description = {});

  bool Empty() const { return !Data; }
  TPictureFormat Format() const;
  std::int32_t PixelWidth() const;
  std::int32_t PixelHeight() const;
  // Whether a PNG picture has transparency (an alpha channel or a tRNS chunk).
  bool HasAlpha() const;
  // The file's bytes, as given.
  std::string_view Bytes() const;
  const std::string& Description() const;
  // A hash of the bytes, for finding the same picture among many.
  std::uint64_t Hash() const;

  // The same picture with another description; the bytes are shared.
  TPicture WithDescription(std::string Description) const;

  // Whether A and B hold the same bytes (the same picture, whatever their descriptions).
  friend bool SamePicture(const TPicture& A, const TPicture& B);

  // The shared bytes and what the checks read of them.
  struct TData;

 private:
  std::shared_ptr<const TData> Data;
  std::shared_ptr<const std::string> Text;  // the description
};

// How a line is drawn.
enum class TPenStyle : std::uint8_t { psSolid, psDash };

// A line's or a border's pen: its width in tenths of a millimetre (0 draws nothing), its colour
// and whether it is dashed.
struct TPen {
  double Width = 1;
  TColor Color = clBlack;
  TPenStyle Style = TPenStyle::psSolid;
  friend bool operator==(const TPen&, const TPen&) = default;
};

// Where a text run leads when it is followed: a web address (http, https or mailto) or a page of
// the report (from 1). A default link leads nowhere.
class TLink {
 public:
  TLink() = default;
  // Raises Exception when Address is not an http, https or mailto address, saying why.
  static TLink Web(std::string Address);
  // Raises Exception when Page is less than 1.
  static TLink ToPage(std::int32_t Page);

  bool Empty() const { return Address.empty() && Page == 0; }
  bool IsWeb() const { return !Address.empty(); }
  const std::string& WebAddress() const { return Address; }
  std::int32_t TargetPage() const { return Page; }
  friend bool operator==(const TLink&, const TLink&) = default;

  // Why Address is no web address a link may lead to, or empty when it is one.
  static std::string WebAddressProblem(std::string_view Address);

 private:
  std::string Address;
  std::int32_t Page = 0;
};

}  // namespace velto
