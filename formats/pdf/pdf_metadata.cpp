#include "formats/pdf/pdf_metadata.h"

#include "platform/classlib/codepage.h"

#ifndef VELTO_VERSION
#error "VELTO_VERSION, the project's version, is set by the build"
#endif

namespace velto {

namespace {
// A simple property: <Name>Text</Name>, one line.
void AppendProperty(std::string& Out, std::string_view Name, std::string_view Text) {
  if (Text.empty()) return;
  ((Out += '<') += Name) += '>';
  AppendXmlText(Out, Text);
  ((Out += "</") += Name) += ">\n";
}
// A text in its default language (rdf:Alt), as dc:title and dc:description hold theirs.
void AppendLanguageAlternative(std::string& Out, std::string_view Name, std::string_view Text) {
  if (Text.empty()) return;
  ((Out += '<') += Name) += "><rdf:Alt><rdf:li xml:lang=\"x-default\">";
  AppendXmlText(Out, Text);
  ((Out += "</rdf:li></rdf:Alt></") += Name) += ">\n";
}
}  // namespace

std::string ProducerName() { return "Velto Filters " VELTO_VERSION; }

void AppendXmlText(std::string& Out, std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t at = i;
    const char32_t c = NextCodePoint(Text, i);
    switch (c) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '\r':
        Out += "&#13;";
        break;
      case '\t':
      case '\n':
        Out += static_cast<char>(c);
        break;
      default:
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) break;
        Out.append(Text.substr(at, i - at));
    }
  }
}

std::string MetadataPacket(const TDocumentInfo& Info) {
  // The byte-order mark in the packet's head tells a scanner of the file's bytes the encoding.
  std::string s =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  AppendLanguageAlternative(s, "dc:title", Info.Title);
  if (!Info.Author.empty()) {
    s += "<dc:creator><rdf:Seq><rdf:li>";
    AppendXmlText(s, Info.Author);
    s += "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  AppendLanguageAlternative(s, "dc:description", Info.Subject);
  AppendProperty(s, "pdf:Keywords", Info.Keywords);
  AppendProperty(s, "pdf:Producer", Info.Producer);
  AppendProperty(s, "xmp:CreatorTool", Info.Creator);
  if (Info.CreationDay.size() == 8) {
    const std::string_view day = Info.CreationDay;
    std::string date(day.substr(0, 4));
    ((((date += '-') += day.substr(4, 2)) += '-') += day.substr(6, 2));
    AppendProperty(s, "xmp:CreateDate", date);
  }
  s += "</rdf:Description>\n"
       "</rdf:RDF>\n"
       "</x:xmpmeta>\n"
       "<?xpacket end=\"r\"?>";
  return s;
}

std::int32_t WriteMetadata(TPDFObjectWriter& Objects, const TDocumentInfo& Info) {
  const std::int32_t obj = Objects.NewObject();
  // Never compressed, in a compressed file too: the packet stays readable to tools that look for
  // it in the bytes, as archive PDF asks.
  Objects.WriteStreamObject(obj, " /Type /Metadata /Subtype /XML", MetadataPacket(Info), /*Encoded=*/true);
  Objects.RequireVersion(4);
  return obj;
}

}  // namespace velto
