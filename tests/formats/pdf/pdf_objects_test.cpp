#include "formats/pdf/pdf_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/classlib/streams.h"
#include "support/test_support.h"

namespace velto {
namespace {

// The smallest file the writer frames, byte for byte: each object's offset in the table is where
// its "N 0 obj" begins, a stream of unknown length states it in the object after it (up to the
// CR of its last line), and a stream of known bytes states their count.
TEST(PDFObjectWriter, FramesObjectsStreamsTheTableAndTheTrailer) {
  TMemoryStream file;
  TPDFObjectWriter out(file, "t.pdf", 4);
  out.WriteHeader();  // 10 bytes
  out.OpenObject(1);  // at 10
  out.WriteLine("<< >>");
  out.CloseObject();
  const std::int32_t content = out.NewObject(), length = out.NewObject(), bytes = out.NewObject();
  EXPECT_EQ(content, 4);
  EXPECT_EQ(bytes, 6);
  out.OpenStream(content, length);  // at 34
  out.WriteStreamBytes("BT\r\nET\r\n");
  out.CloseStream();                                   // length object at 100
  out.WriteStreamObject(bytes, " /Length1 3", "abc");  // at 120
  EXPECT_EQ(out.CrossReference().Count(), 4);
  out.WriteCrossRef();
  out.WriteTrailer(1, 2);
  const std::string expected =
      "%PDF-1.2\r\n"
      "1 0 obj\r\n<< >>\r\nendobj\r\n"
      "4 0 obj\r\n<< /Length 5 0 R >> \r\nstream\r\nBT\r\nET\r\nendstream\r\nendobj\r\n"
      "5 0 obj\r\n7\r\nendobj\r\n"
      "6 0 obj\r\n<< /Length 3 /Length1 3 >>\r\nstream\r\nabc\r\nendstream\r\nendobj\r\n"
      "xref\r\n0 5\r\n0000000000 65535 f\r\n"
      "0000000010 00000 n\r\n0000000034 00000 n\r\n0000000100 00000 n\r\n0000000120 00000 n\r\n"
      "trailer\r\n<< /Root 1 0 R \r\n/Info 2 0 R \r\n/Size 5 >> \r\nstartxref\r\n189\r\n%%EOF";
  EXPECT_TRUE(test::SameBytes(std::string(file.Bytes()), expected));
  EXPECT_EQ(out.Position(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(expected.find("xref\r\n"), 189u);
}

}  // namespace
}  // namespace velto
