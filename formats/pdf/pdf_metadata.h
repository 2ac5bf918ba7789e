// The document's description for readers and archives beside the information dictionary: an XMP
// metadata packet (RDF in XML, UTF-8) that says what the dictionary says, in the catalog's
// /Metadata stream. Readers that look at only one of the two then show the same title, author and
// dates; PDF/UA asks for the packet with its dc:title, and PDF/A for both to agree.
//
// The packet names no PDF/A conformance: a file claims that only once all that the level asks for
// (an output intent with its colour profile among it) is written and a validator has passed it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/pdf/pdf_objects.h"

namespace velto {

// The information texts of one file, in UTF-8 as readers decode them from the dictionary: each
// empty text is left out of the dictionary and of the packet alike.
struct TDocumentInfo {
  std::string Creator;      // the program that made the report: xmp:CreatorTool
  std::string CreationDay;  // yyyymmdd: xmp:CreateDate as yyyy-mm-dd
  std::string Title;        // dc:title
  std::string Author;       // dc:creator, one name
  std::string Producer;     // pdf:Producer
  std::string Keywords;     // pdf:Keywords
  std::string Subject;      // dc:description
};

// The program that writes the file, as /Producer names it: "Velto Filters" and the library's
// version.
std::string ProducerName();

// Text as the content of an XML element: "&", "<" and ">" as entities, a CR as "&#13;" (an XML
// reader turns a bare CR into a line feed); the characters XML 1.0 cannot hold at all (C0 controls
// other than tab, LF and CR, U+FFFE and U+FFFF) are left out. Text is UTF-8.
void AppendXmlText(std::string& Out, std::string_view Text);

// The XMP packet of Info: the whole stream's bytes.
std::string MetadataPacket(const TDocumentInfo& Info);

// Writes the packet as a metadata stream (/Type /Metadata /Subtype /XML), uncompressed so that a
// tool that does not know PDF can still find it; returns its object number, for the catalog's
// /Metadata. The stream is a PDF 1.4 object, which the file then requires.
std::int32_t WriteMetadata(TPDFObjectWriter& Objects, const TDocumentInfo& Info);

}  // namespace velto
