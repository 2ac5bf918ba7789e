// The XMP packet's bytes: its texts escaped for XML, and only the properties that have a text.
#include "formats/pdf/pdf_metadata.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(PDFMetadata, TextsAreEscapedForXml) {
  struct TCase {
    std::string Text, Xml;
  } cases[] = {
      {"Q3 <draft> & more", "Q3 &lt;draft&gt; &amp; more"},
      {"&amp; as typed", "&amp;amp; as typed"},
      {"]]> 'quotes' \"too\"", "]]&gt; 'quotes' \"too\""},  // quotes need no escape in content
      // A CR would reach a reader as a line feed; tab and LF are kept.
      {"one\r\ntwo\tthree", "one&#13;\ntwo\tthree"},
      // What XML 1.0 cannot hold is left out: C0 controls, U+FFFE and U+FFFF.
      {"a\x01"
       "b\x1F"
       "c\xEF\xBF\xBE"
       "d\xEF\xBF\xBF"
       "e",
       "abcde"},
      // Other characters as they are, in UTF-8: beyond the BMP too, and the C1 controls XML allows.
      {"\xCE\x95\xCE\xBB \xE6\x9D\xB1 \xF0\x9F\x98\x80 \xC2\x85",
       "\xCE\x95\xCE\xBB \xE6\x9D\xB1 \xF0\x9F\x98\x80 \xC2\x85"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    std::string out = "<";
    AppendXmlText(out, c.Text);
    EXPECT_EQ(out, "<" + c.Xml) << c.Text;
  }
}

TEST(PDFMetadata, PacketHoldsEveryTextThatIsNotEmpty) {
  const std::string head =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  const std::string tail =
      "</rdf:Description>\n"
      "</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"r\"?>";
  TDocumentInfo all{.Creator = "Ledger 2",
                    .CreationDay = "20261224",
                    .Title = "Q3 & Q4",
                    .Author = "Ann",
                    .Producer = "Velto Filters 0.1.0",
                    .Keywords = "a, b",
                    .Subject = "Year end"};
  EXPECT_EQ(
      MetadataPacket(all),
      head +
          "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Q3 &amp; Q4</rdf:li></rdf:Alt></dc:title>\n"
          "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>\n"
          "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Year end</rdf:li></rdf:Alt>"
          "</dc:description>\n"
          "<pdf:Keywords>a, b</pdf:Keywords>\n"
          "<pdf:Producer>Velto Filters 0.1.0</pdf:Producer>\n"
          "<xmp:CreatorTool>Ledger 2</xmp:CreatorTool>\n"
          "<xmp:CreateDate>2026-12-24</xmp:CreateDate>\n" +
          tail);
  // No author, title, subject, keywords or creator: no element for them, not an empty one.
  const TDocumentInfo bare{.CreationDay = "20260102", .Producer = "Velto Filters 0.1.0"};
  EXPECT_EQ(MetadataPacket(bare), head +
                                      "<pdf:Producer>Velto Filters 0.1.0</pdf:Producer>\n"
                                      "<xmp:CreateDate>2026-01-02</xmp:CreateDate>\n" +
                                      tail);
}

}  // namespace
}  // namespace velto
