/*
 * Unpacks a zip archive held in memory and parses XML, with zlib and expat doing the decoding. The
 * zip reader finds the end record first, walks the central directory it points to, and follows
 * each entry to its local header and data. The first broken entry ends the walk and drops the
 * parts already read.
 */
#include "workbook_parts.h"

#include <expat.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

namespace velto::fuzz {

namespace {

// Little-endian: the last byte goes in first, so 34 12 at Width 2 gives 0x12, then 0x1234. At +
// Width must lie within Bytes.
std::uint32_t Le(std::string_view Bytes, std::size_t At, int Width) {
  std::uint32_t v = 0;
  for (int i = Width - 1; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(Bytes[At + static_cast<std::size_t>(i)]);
  return v;
}

// Out must come in at the part's expected size, as a single call has to fill it exactly. With an
// Out of 10 bytes, a stream of 9 leaves avail_out at 1 and one of 11 never reaches its end: both
// fail.
bool Inflate(std::string_view Raw, std::string& Out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;  // a zip part is raw deflate, no header
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Raw.data()));
  z.avail_in = static_cast<uInt>(Raw.size());
  z.next_out = reinterpret_cast<Bytef*>(Out.data());
  z.avail_out = static_cast<uInt>(Out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace

std::vector<TZipPart> ReadZipParts(std::string_view Zip, std::string& Error) {
  // The end of central directory record: 22 bytes and a comment of at most 65,535 bytes.
  std::size_t end = std::string_view::npos;
  if (Zip.size() >= 22) {
    const std::size_t first = Zip.size() - 22 > 65535 ? Zip.size() - 22 - 65535 : 0;
    // i drops before it is used, so the search runs from Zip.size() - 22 down to first itself and
    // takes the record nearest the end.
    for (std::size_t i = Zip.size() - 22 + 1; end == std::string_view::npos && i-- > first;)
      if (Zip.substr(i, 4) == "PK\x05\x06") end = i;
  }
  if (end == std::string_view::npos) {
    Error = "no end of central directory";
    return {};
  }
  const std::uint32_t count = Le(Zip, end + 10, 2);
  std::size_t at = Le(Zip, end + 16, 4);
  std::vector<TZipPart> parts;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (at + 46 > Zip.size() || Zip.substr(at, 4) != "PK\x01\x02") {
      Error = "central directory entry " + std::to_string(n) + " is broken";
      return {};
    }
    const std::uint32_t method = Le(Zip, at + 10, 2), packed = Le(Zip, at + 20, 4),
                        size = Le(Zip, at + 24, 4);
    const std::uint32_t nameLength = Le(Zip, at + 28, 2), extra = Le(Zip, at + 30, 2),
                        comment = Le(Zip, at + 32, 2);
    const std::size_t local = Le(Zip, at + 42, 4);
    TZipPart part{std::string(Zip.substr(at + 46, nameLength)), std::string(size, '\0')};
    at += 46 + nameLength + extra + comment;
    if (local + 30 > Zip.size() || Zip.substr(local, 4) != "PK\x03\x04") {
      Error = part.Name + ": no local header";
      return {};
    }
    // The local header's name and extra lengths may differ from the central directory's, so the
    // data's start comes from its own.
    const std::size_t data = local + 30 + Le(Zip, local + 26, 2) + Le(Zip, local + 28, 2);
    if (data + packed > Zip.size()) {
      Error = part.Name + ": cut short";
      return {};
    }
    const std::string_view raw = Zip.substr(data, packed);
    // A stored part whose two sizes differ falls to the next branch, which refuses it because its
    // method is not 8.
    if (method == 0 && packed == size) {
      part.Bytes.assign(raw);
    } else if (method != 8 || !Inflate(raw, part.Bytes)) {
      Error = part.Name + ": does not inflate to its " + std::to_string(size) + " bytes";
      return {};
    }
    parts.push_back(std::move(part));
  }
  // Callers take an empty result as failure, so an archive without entries needs a message too.
  if (parts.empty()) Error = "no parts";
  return parts;
}

bool IsWellFormedXML(std::string_view Xml, std::string& Error) {
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                            &XML_ParserFree);
  if (!parser) {
    Error = "expat has no memory";
    return false;
  }
  // XML_TRUE marks the text as complete, so a document cut off inside an element is an error.
  if (XML_Parse(parser.get(), Xml.data(), static_cast<int>(Xml.size()), XML_TRUE) == XML_STATUS_OK)
    return true;
  Error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
          std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
          std::to_string(XML_GetCurrentColumnNumber(parser.get()));
  return false;
}

}  // namespace velto::fuzz
