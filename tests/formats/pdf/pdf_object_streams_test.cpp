// The compressed file's structure as the object writer frames it: object streams, the
// cross-reference stream that indexes them, the hook every stream passes, and the same bytes
// whatever the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <tuple>
#include <vector>

#include "formats/pdf/pdf_filter.h"
#include "formats/pdf/pdf_objects.h"
#include "platform/classlib/streams.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

std::string Inflate(std::string_view Z) {
  std::string out(1 << 22, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Z.data()),
                       Z.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// The same few objects through a writer: a catalog, a page stream, a font program, an information
// dictionary; two objects to an object stream. Object 3 is handed out and never written.
std::string WriteSmallFile(TPDFWriterOptions Options, std::vector<std::int32_t>* Hooked = nullptr) {
  TMemoryStream file;
  Options.ObjectsPerStream = 2;
  Options.FileID = "0123456789abcdef";
  {
    TPDFObjectWriter writer(file, "t.pdf", 3, Options);
    if (Hooked)
      writer.SetStreamHook([Hooked](std::int32_t ObjNo, std::string& Bytes) {
        Hooked->push_back(ObjNo);
        Bytes += "%";  // a cipher may change a stream's length
      });
    writer.WriteHeader();
    EXPECT_EQ(writer.NewObject(), 3);
    writer.OpenObject(1);
    writer.WriteLine("<< /Type /Catalog /Pages 3 0 R >>");
    writer.CloseObject();
    const std::int32_t content = writer.NewObject();  // 4
    EXPECT_FALSE(writer.IndirectLengths());
    writer.OpenStream(content, 0);
    writer.WriteStreamBytes("BT\r\nET\r\n");
    writer.CloseStream();
    writer.OpenObject(writer.NewObject());  // 5, and the object stream is full: 6
    writer.WriteLine("(five)");
    writer.CloseObject();
    writer.WriteStreamObject(writer.NewObject(), " /Length1 3", "abc");  // 7
    writer.OpenObject(2);
    writer.WriteLine("<< /Producer (TVeltoFilters) >>");
    writer.CloseObject();  // into object stream 8 at the table
    writer.WriteCrossRef();
    writer.WriteTrailer(1, 2);  // the table is object 9
  }
  return std::string(file.Bytes());
}

// The entries of a cross-reference stream's data with /W [1 Middle 2].
std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> Entries(std::string_view Data, int Middle) {
  std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> out;
  const std::size_t width = static_cast<std::size_t>(Middle) + 3;
  for (std::size_t at = 0; at + width <= Data.size(); at += width) {
    std::uint32_t f2 = 0, f3 = 0;
    for (int i = 0; i < Middle; ++i) f2 = f2 << 8 | static_cast<unsigned char>(Data[at + 1 + i]);
    for (int i = 0; i < 2; ++i) f3 = f3 << 8 | static_cast<unsigned char>(Data[at + 1 + Middle + i]);
    out.push_back({static_cast<unsigned char>(Data[at]), f2, f3});
  }
  return out;
}

TEST(PDFObjectStreams, ObjectsGoIntoObjectStreamsThatTheCrossReferenceStreamIndexes) {
  TPDFWriterOptions options;
  options.ObjectStreams = true;  // uncompressed, so that the bytes can be read here
  const std::string file = WriteSmallFile(options);
  const std::string head = "%PDF-1.5\r\n%\xE2\xE3\xCF\xD3\r\n";
  const std::string page = "4 0 obj\r\n<< /Length 8 >>\r\nstream\r\nBT\r\nET\r\n\r\nendstream\r\nendobj\r\n";
  const std::string first =
      "6 0 obj\r\n<< /Length 53 /Type /ObjStm /N 2 /First 10 >>\r\nstream\r\n"
      "1 0 5 35\r\n<< /Type /Catalog /Pages 3 0 R >>\r\n(five)\r\n\r\nendstream\r\nendobj\r\n";
  const std::string font =
      "7 0 obj\r\n<< /Length 3 /Length1 3 >>\r\nstream\r\nabc\r\nendstream\r\nendobj\r\n";
  const std::string second =
      "8 0 obj\r\n<< /Length 38 /Type /ObjStm /N 1 /First 5 >>\r\nstream\r\n"
      "2 0\r\n<< /Producer (TVeltoFilters) >>\r\n\r\nendstream\r\nendobj\r\n";
  const std::string body = head + page + first + font + second;
  ASSERT_TRUE(test::SameBytes(file.substr(0, body.size()), body));
  // The table: object 9, /W sized to the largest offset (its own, 409: two bytes), the trailer's
  // entries in its dictionary, the /ID as given.
  const std::size_t xref = body.size();
  const std::string dictionary =
      "9 0 obj\r\n<< /Type /XRef /Size 10 /W [ 1 2 2 ] /Root 1 0 R /Info 2 0 R "
      "/ID [ <30313233343536373839616263646566> <30313233343536373839616263646566> ] /Length 50 >>\r\n"
      "stream\r\n";
  ASSERT_TRUE(test::SameBytes(file.substr(xref, dictionary.size()), dictionary));
  const std::string tail = "\r\nendstream\r\nendobj\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF";
  ASSERT_EQ(xref, 409u);
  ASSERT_EQ(file.size(), xref + dictionary.size() + 50 + tail.size());
  EXPECT_TRUE(test::SameBytes(file.substr(file.size() - tail.size()), tail));
  using E = std::tuple<int, std::uint32_t, std::uint32_t>;
  const std::vector<E> expected = {
      {0, 0, 65535},                                                  // the head of the free list
      {2, 6, 0},                                                      // the catalog, first in stream 6
      {2, 8, 0},                                                      // the information, in stream 8
      {0, 0, 0},                                                      // 3, never written: free
      {1, static_cast<std::uint32_t>(head.size()), 0},                // the page stream
      {2, 6, 1},                                                      // (five)
      {1, static_cast<std::uint32_t>(head.size() + page.size()), 0},  // the first object stream
      {1, static_cast<std::uint32_t>(head.size() + page.size() + first.size()), 0},
      {1, static_cast<std::uint32_t>(xref - second.size()), 0},
      {1, static_cast<std::uint32_t>(xref), 0}};  // the table itself
  EXPECT_EQ(Entries(file.substr(xref + dictionary.size(), 50), 2), expected);
}

TEST(PDFObjectStreams, CompressedStreamsInflateToTheUncompressedOnesAndPassTheHook) {
  TPDFWriterOptions plain, compressed;
  plain.ObjectStreams = compressed.ObjectStreams = compressed.CompressStreams = true;
  plain.CompressStreams = false;
  // Each stream's data, in file order, with whether its dictionary says /FlateDecode.
  auto streams = [](const std::string& File) {
    std::vector<std::pair<std::string, bool>> out;
    for (std::size_t at = File.find(">>\r\nstream\r\n"); at != std::string::npos;
         at = File.find(">>\r\nstream\r\n", at + 1)) {
      const std::size_t dict = File.rfind(" 0 obj\r\n<<", at);
      const std::size_t length = std::stoul(File.substr(File.find("/Length ", dict) + 8));
      out.push_back({File.substr(at + 12, length),
                     File.substr(dict, at - dict).find("/FlateDecode") != std::string::npos});
    }
    return out;
  };
  const auto expected = streams(WriteSmallFile(plain));
  const auto got = streams(WriteSmallFile(compressed));
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i].second) << "stream " << i;
    const std::string data = Inflate(got[i].first);
    if (i + 1 < got.size()) {
      EXPECT_TRUE(test::SameBytes(data, expected[i].first)) << "stream " << i;
    } else {
      // The table's offsets differ (and may take more bytes): its entries' kinds and places in
      // object streams stand.
      auto kinds = [](const std::string& Data) {
        std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> out;
        for (auto [type, f2, f3] : Entries(Data, static_cast<int>(Data.size() / 10) - 3))
          out.push_back({type, type == 1 ? 0 : f2, f3});
        return out;
      };
      EXPECT_EQ(kinds(data), kinds(expected[i].first));
    }
  }
  // Every stream but the table passes the hook once, in file order, and its /Length is what the
  // hook left.
  std::vector<std::int32_t> hooked;
  const std::string file = WriteSmallFile(plain, &hooked);
  EXPECT_EQ(hooked, (std::vector<std::int32_t>{4, 6, 7, 8}));
  EXPECT_NE(file.find("<< /Length 9 >>\r\nstream\r\nBT\r\nET\r\n%\r\nendstream"), std::string::npos);
  EXPECT_NE(file.find("<< /Length 4 /Length1 3 >>\r\nstream\r\nabc%\r\nendstream"), std::string::npos);
}

TEST(PDFObjectStreams, AnObjectOutsideTheStreamsStandsOnItsOwnAndTheTrailerTakesEntries) {
  TMemoryStream file;
  TPDFWriterOptions options;
  options.ObjectStreams = true;
  options.FileID = "0123456789abcdef";
  {
    TPDFObjectWriter out(file, "t.pdf", 3, options);
    out.WriteHeader();  // 17 bytes
    out.OpenObject(1);
    out.WriteLine("<< /Type /Catalog >>");
    out.CloseObject();
    out.OpenObjectOutsideStreams(2);
    out.WriteLine("<< /Filter /Standard >>");
    out.CloseObject();
    out.SetTrailerEntries(" /Encrypt 2 0 R");
    out.WriteCrossRef();
    out.WriteTrailer(1, 1);
  }
  const std::string bytes(file.Bytes());
  // Object 2 right after the header, then the object stream 3 that holds the catalog.
  EXPECT_EQ(bytes.substr(17, 51), "2 0 obj\r\n<< /Filter /Standard >>\r\nendobj\r\n3 0 obj\r\n");
  EXPECT_NE(bytes.find("/Root 1 0 R /Info 1 0 R /Encrypt 2 0 R /ID"), std::string::npos);
}

// A report of many pages, several fonts and a picture, to PDF with Threads threads.
std::string ExportWithThreads(const test::TTempDir& Dir, unsigned Threads) {
  std::vector<test::TPage> pages;
  const TFont arial = test::MakeFont("Arial", 10),
              courier = test::MakeFont("Courier New", 9, {TFontStyle::fsBold});
  for (int p = 0; p < 120; ++p) {
    test::TPage page;
    for (int line = 0; line < 30; ++line)
      page.push_back(
          test::MakeRun(100 + (line % 3) * 600, 100 + line * 80,
                        "Entry " + std::to_string(p * 30 + line) + " (" + std::to_string(p % 7) + ")",
                        line % 5 ? arial : courier));
    if (p % 40 == 0) page.push_back(test::MakePicture(1500, 100, 480, 240, test::LogoPicture()));
    pages.push_back(page);
  }
  const std::string path = Dir.File("t" + std::to_string(Threads) + ".pdf");
  TPDFFilter filter(path);
  filter.SetThreads(Threads);
  test::RunJob(filter, pages);
  return test::ReadFile(path);
}

TEST(PDFObjectStreams, TheFileHasTheSameBytesWhateverTheThreads) {
  test::TTempDir dir;
  TPDFFilterOptions& options = *VeltoFilters().PDFOptions;
  const std::string saved = options.CreationDate;
  options.CreationDate = "20260102";
  const std::string one = ExportWithThreads(dir, 1);
  EXPECT_EQ(one.substr(0, 8), "%PDF-1.5");
  EXPECT_NE(one.find("/Type /ObjStm"), std::string::npos);
  for (unsigned threads : {2u, 3u, 8u})
    EXPECT_TRUE(test::SameBytes(ExportWithThreads(dir, threads), one)) << threads;
  options.CreationDate = saved;
}

}  // namespace
}  // namespace velto
