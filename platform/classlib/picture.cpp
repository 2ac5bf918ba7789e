// Pictures and links: the checks made when one is created.
#include <velto/picture.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>


namespace velto {

// Filled by FromBytes and then shared by each copy of the picture, so a copy costs two pointers
// and not the bytes. Changing a field afterwards would change the copies too, and would leave Hash
// out of step with Bytes.
struct TPicture::TData {
  std::string Bytes;
  TPictureFormat Format = TPictureFormat::pfPNG;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool Alpha = false;
  std::uint64_t Hash = 0;
};

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint32_t BigEndian16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }

// Text for a message: controls as \xHH, so that a message stays one
// readable line whatever the bytes; in double quotes.
std::string Quoted(std::string_view Text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "\"";
  // The unsigned type matters: a byte of 0x80 or more passes as text, so UTF-8 names stay
  // readable, and c >> 4 stays a valid index. A line feed becomes \x0A, a quote \x22.
  for (unsigned char c : Text) {
    if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += digits[c >> 4];
      s += digits[c & 15];
    }
  }
  return s + "\"";
}

[[noreturn]] void Refuse(const std::string& What) { throw EInvalidPicture(What); }

// Takes 64-bit sizes so that a PNG width of 0xFFFFFFFF arrives as 4294967295, not as -1. Callers
// narrow to 32 bits only after this has passed.
void CheckSize(std::int64_t Width, std::int64_t Height, const char* Format) {
  if (Width < 1 || Height < 1)
    Refuse(std::string("the ") + Format + " picture declares no pixels (" + std::to_string(Width) + " x " +
           std::to_string(Height) + ")");
  // The product is computed only once both sides are within MaxSide.
  if (Width > TPicture::MaxSide || Height > TPicture::MaxSide || Width * Height > TPicture::MaxPixels)
    Refuse(std::string("the ") + Format + " picture declares " + std::to_string(Width) + " x " +
           std::to_string(Height) + " pixels: at most " + std::to_string(TPicture::MaxSide) +
           " a side and " + std::to_string(TPicture::MaxPixels / 1'000'000) + " megapixels are taken");
}

// Walks a PNG file's chunks from its signature to IEND: the size from IHDR, transparency from the
// colour type or a tRNS chunk, and every chunk within the bytes.
void ProbePNG(TPicture::TData& D) {
  const auto* p = reinterpret_cast<const unsigned char*>(D.Bytes.data());
  const std::size_t n = D.Bytes.size();
  std::size_t at = 8;
  bool header = false;
  bool data = false;
  while (true) {
    // at never exceeds n, so the unsigned subtraction cannot wrap: FromBytes has matched the eight
    // signature bytes, and each chunk is checked before it is stepped over. Twelve bytes are the
    // smallest chunk: length, type and CRC, four each, around an empty body.
    if (n - at < 12) Refuse("the PNG picture is truncated: it ends before its IEND chunk");
    const std::uint32_t length = BigEndian32(p + at);
    const char* type = reinterpret_cast<const char*>(p + at + 4);
    // Compared with what remains, not added to at, so that a huge declared length cannot overflow
    // the sum.
    if (length > n - at - 12) Refuse("the PNG picture is truncated: its " + std::string(type, 4) + " chunk runs past its end");
    const unsigned char* body = p + at + 8;
    if (!header) {
      // The thirteen bytes required here are what make the reads up to body[9] valid.
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) Refuse("the PNG picture does not begin with its IHDR chunk");
      CheckSize(BigEndian32(body), BigEndian32(body + 4), "PNG");
      D.Width = static_cast<std::int32_t>(BigEndian32(body));
      D.Height = static_cast<std::int32_t>(BigEndian32(body + 4));
      const unsigned colourType = body[9];
      // Types 4 and 6 are grey with alpha and RGB with alpha; the others are transparent only
      // through a tRNS chunk.
      D.Alpha = colourType == 4 || colourType == 6;
      header = true;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      D.Alpha = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      data = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      // The walk ends here, so bytes after IEND are ignored.
      if (!data) Refuse("the PNG picture has no image data (no IDAT chunk)");
      return;
    }
    at += 12 + length;
  }
}

// Reads a JPEG file's markers up to its first frame header for the size and the number of
// components, then looks for the end-of-image marker that a whole file ends with.
void ProbeJPEG(TPicture::TData& D) {
  const auto* p = reinterpret_cast<const unsigned char*>(D.Bytes.data());
  const std::size_t n = D.Bytes.size();
  // Steps over the start-of-image marker; the third byte FromBytes matched, 0xFF, already belongs
  // to the next marker.
  std::size_t at = 2;
  while (true) {
    while (at < n && p[at] == 0xFF && at + 1 < n && p[at + 1] == 0xFF) ++at;  // fill bytes
    if (n - at < 4) Refuse("the JPEG picture is truncated: it ends before its frame header");
    if (p[at] != 0xFF) Refuse("the JPEG picture is malformed: expected a marker at byte " + std::to_string(at));
    const unsigned marker = p[at + 1];
    const std::size_t length = BigEndian16(p + at + 2);
    // A segment's length counts its own two bytes but not the marker, hence the minimum of 2 and
    // the step of 2 + length: a segment of length 16 moves at by 18.
    if (length < 2 || length > n - at - 2) Refuse("the JPEG picture is truncated: a segment runs past its end");
    // The frame headers lie in C0 to CF, except for C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic coding conditions).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Two bytes of length, one of precision, two each of height and width and one of component
      // count make 8, so f[5] is inside the segment.
      if (length < 8) Refuse("the JPEG picture's frame header is too short");
      const unsigned char* f = p + at + 4;
      // The height comes before the width in a frame header.
      CheckSize(BigEndian16(f + 3), BigEndian16(f + 1), "JPEG");
      D.Width = static_cast<std::int32_t>(BigEndian16(f + 3));
      D.Height = static_cast<std::int32_t>(BigEndian16(f + 1));
      const unsigned components = f[5];
      if (components != 1 && components != 3)
        Refuse("the JPEG picture has " + std::to_string(components) +
               " colour components: grey and RGB (YCbCr) pictures are taken, not CMYK");
      // Leaves at on the frame header, so the search below does not take the end marker of a
      // thumbnail in an earlier segment for the picture's own.
      break;
    }
    if (marker == 0xDA || marker == 0xD9) Refuse("the JPEG picture has no frame header before its image data");
    at += 2 + length;
  }
  // The end-of-image marker closes a whole file; some writers add bytes after it.
  const std::string_view rest(D.Bytes.data() + at, n - at);
  if (rest.rfind("\xFF\xD9") == std::string_view::npos)
    Refuse("the JPEG picture is truncated: it has no end-of-image marker");
}

}  // namespace

// The leading bytes alone decide the format; a file's extension plays no part. Each probe relies
// on the signature matched here and throws before a picture exists, so a TPicture made here has
// passed its checks.
TPicture TPicture::FromBytes(std::string Bytes, std::string Description) {
  auto data = std::make_shared<TData>();
  data->Bytes = std::move(Bytes);
  const std::string_view b = data->Bytes;
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
    data->Format = TPictureFormat::pfPNG;
    ProbePNG(*data);
  } else if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") {
    data->Format = TPictureFormat::pfJPEG;
    ProbeJPEG(*data);
  } else if (b.empty()) {
    Refuse("the picture is empty: expected the bytes of a PNG or JPEG file");
  } else {
    Refuse("the picture is neither PNG nor JPEG (it begins " + Quoted(b.substr(0, 8)) + ")");
  }
  // A std::hash value serves comparison within one run; it is not a stable number to store in a
  // file.
  data->Hash = std::hash<std::string_view>{}(data->Bytes);
  TPicture picture;
  picture.Data = std::move(data);
  if (!Description.empty()) picture.Text = std::make_shared<const std::string>(std::move(Description));
  return picture;
}

// The kind and size of the file are checked before it is opened, since opening a pipe could block
// and a folder may open without error. A missing file passes these checks and is refused at the
// open, where errno gives the reason.
TPicture TPicture::FromFile(const std::string& Path, std::string Description) {
  std::error_code ec;
  const auto status = std::filesystem::status(Path, ec);
  if (std::filesystem::is_directory(status))
    Refuse("cannot read the picture file " + Quoted(Path) + ": it is a folder");
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    Refuse("cannot read the picture file " + Quoted(Path) + ": it is not a regular file");
  if (std::filesystem::exists(status) && std::filesystem::file_size(Path, ec) > MaxFileBytes)
    Refuse("cannot read the picture file " + Quoted(Path) + ": it is larger than " +
           std::to_string(MaxFileBytes >> 20) + " MB, the most a picture file may hold");
  std::ifstream in(Path, std::ios::binary);
  if (!in) Refuse("cannot read the picture file " + Quoted(Path) + ": " + std::strerror(errno));
  std::ostringstream bytes;
  // An empty file inserts nothing, which marks bytes as failed but not in; FromBytes then refuses
  // the empty string.
  bytes << in.rdbuf();
  if (in.bad()) Refuse("cannot read the picture file " + Quoted(Path) + ": " + std::strerror(errno));
  try {
    return FromBytes(std::move(bytes).str(), std::move(Description));
  } catch (const EInvalidPicture& e) {
    // Raises the same exception type again with the path in front; Refuse does not return, so no
    // value is needed after it.
    Refuse(Quoted(Path) + ": " + e.what());
  }
}

// A picture without data answers pfPNG, so test Empty before relying on the format.
TPictureFormat TPicture::Format() const { return Data ? Data->Format : TPictureFormat::pfPNG; }
std::int32_t TPicture::PixelWidth() const { return Data ? Data->Width : 0; }
std::int32_t TPicture::PixelHeight() const { return Data ? Data->Height : 0; }
bool TPicture::HasAlpha() const { return Data && Data->Alpha; }
// The view points into the shared data and is valid only while some copy of the picture lives.
std::string_view TPicture::Bytes() const { return Data ? std::string_view(Data->Bytes) : std::string_view(); }
std::uint64_t TPicture::Hash() const { return Data ? Data->Hash : 0; }

const std::string& TPicture::Description() const {
  static const std::string none;
  return Text ? *Text : none;
}

// The copy shares the image data and this picture keeps its own text; an empty Description removes
// the text from the copy.
TPicture TPicture::WithDescription(std::string Description) const {
  TPicture picture = *this;
  picture.Text = Description.empty() ? nullptr : std::make_shared<const std::string>(std::move(Description));
  return picture;
}

// Compares the image bytes and ignores descriptions. Two pictures without data are the same.
// Differing hashes settle most cases cheaply; equal ones still need the bytes compared, as hashes
// can collide.
bool SamePicture(const TPicture& A, const TPicture& B) {
  if (A.Data == B.Data) return true;
  if (!A.Data || !B.Data) return false;
  return A.Data->Hash == B.Data->Hash && A.Data->Bytes == B.Data->Bytes;
}

// Returns the complaint as text, or an empty string when the address is acceptable.
std::string TLink::WebAddressProblem(std::string_view Address) {
  std::size_t colon = Address.find(':');
  // Without a colon the scheme is empty and refused below, so colon is a real position from there
  // on.
  std::string scheme(Address.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https" && scheme != "mailto")
    return "a link leads to an http, https or mailto address, not " +
           (scheme.empty() ? Quoted(Address) : "a " + Quoted(scheme + ":") + " one");
  const std::string_view rest = Address.substr(colon + 1);
  if (rest.empty() || (scheme != "mailto" && rest.substr(0, 2) != "//") ||
      (scheme != "mailto" && rest.size() == 2))
    return "the link " + Quoted(Address) + " has no address after its scheme";
  for (unsigned char c : Address)
    if (c <= 0x20 || c == 0x7F)
      return "the link " + Quoted(Address) + " holds a space or a control character (write it as %20 and so on)";
  return {};
}

TLink TLink::Web(std::string Address) {
  if (std::string problem = WebAddressProblem(Address); !problem.empty()) throw Exception(problem);
  TLink link;
  link.Address = std::move(Address);
  return link;
}

TLink TLink::ToPage(std::int32_t Page) {
  if (Page < 1) throw Exception("a link leads to a page from 1, not " + std::to_string(Page));
  TLink link;
  link.Page = Page;
  return link;
}

}  // namespace velto
