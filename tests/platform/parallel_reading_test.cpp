// A document file is read in parts, on one thread or several, and reads as its whole text does:
// the same header, the same pages field by field, the same count of replaced characters after each
// page. For a document with a fault, the whole text hands out the pages before it and then raises
// its message; the file raises the same message before handing out any page.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ledger_workload.h"
#include "platform/engine/recording/windowed_reader.h"
#include "support/test_support.h"
#include <velto/recording_reader.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

std::string FontText(const TFont& F) {
  return F.Name + "/" + std::to_string(F.Size) + "/" + std::to_string(F.Color) + "/" + (F.Bold() ? "b" : "") +
         (F.Italic() ? "i" : "") + (F.Style.Contains(TFontStyle::fsUnderline) ? "u" : "") +
         (F.Style.Contains(TFontStyle::fsStrikeOut) ? "s" : "");
}

// Every field of a page, the font of each run named by where it lives (a named font of the header,
// the default font, or the page's own) and by its value.
std::string PageText(const TRecordingPage& Page, const TRecordingHeader& Header) {
  std::string s = std::to_string(Page.Runs.size()) + " runs, " + std::to_string(Page.InlineFonts.size()) +
                  " inline fonts\n";
  for (const TRecordingRun& r : Page.Runs) {
    std::string where = "inline";
    if (r.Font == &Header.DefaultFont) where = "default";
    for (const auto& [name, font] : Header.Fonts)
      if (r.Font == &font) where = "named " + name;
    if (where == "inline" && !Page.InlineFonts.contains(*r.Font)) where = "elsewhere";
    s += std::to_string(r.X) + " " + std::to_string(r.Y) + " [" + r.Text + "] " + where + " " +
         FontText(*r.Font) + " " + std::to_string(r.Background) + " " +
         std::to_string(static_cast<int>(r.Alignment)) + "\n";
  }
  return s;
}

// What a reader hands out: each page with the replaced characters counted after it, then the
// message of the fault it raised ("" when none).
struct TReading {
  std::vector<std::string> Pages;
  std::string Fault;
};

TReading ReadAll(TRecordingSource& Source) {
  TReading reading;
  try {
    TRecordingPage page;
    while (Source.NextPage(page))
      reading.Pages.push_back(PageText(page, Source.Header()) + "replaced " +
                              std::to_string(Source.ReplacedCharacters()));
  } catch (const ERecordingError& e) {
    reading.Fault = e.what();
  }
  return reading;
}

// The file, read in parts.
TReading Read(const std::string& File, unsigned Threads) {
  try {
    auto source = OpenRecording(File, nullptr, TTextEncoding::Windows1252, Threads);
    return ReadAll(*source);
  } catch (const ERecordingError& e) {
    return {{}, e.what()};
  }
}

// The file's whole text, held.
TReading ReadWhole(const std::string& File, unsigned Threads) {
  try {
    auto source =
        OpenRecordingDocument(test::ReadFile(File), File, nullptr, TTextEncoding::Windows1252, Threads);
    return ReadAll(*source);
  } catch (const ERecordingError& e) {
    return {{}, e.what()};
  }
}

void ExpectSamePages(const TReading& Got, const TReading& Expected, const std::string& What) {
  ASSERT_EQ(Got.Pages.size(), Expected.Pages.size()) << What;
  for (std::size_t i = 0; i < Expected.Pages.size(); ++i)
    ASSERT_EQ(Got.Pages[i], Expected.Pages[i]) << What << " page " << i;
}

// The whole text on one thread is the measure: the whole text on Threads threads reads as it
// does, and so does the file on one thread and on Threads, except that a fault comes before any
// page.
void ExpectSameReading(const std::string& File, unsigned Threads) {
  const TReading whole = ReadWhole(File, 1);
  const TReading wholeThreads = ReadWhole(File, Threads);
  EXPECT_EQ(wholeThreads.Fault, whole.Fault) << File;
  ExpectSamePages(wholeThreads, whole, File + ", whole text on threads");
  for (unsigned threads : {1u, Threads}) {
    const TReading parts = Read(File, threads);
    const std::string what = File + ", file on " + std::to_string(threads) + " threads";
    EXPECT_EQ(parts.Fault, whole.Fault) << what;
    if (whole.Fault.empty())
      ExpectSamePages(parts, whole, what);
    else
      EXPECT_TRUE(parts.Pages.empty()) << what;
  }
}

TEST(ParallelReading, TheLedgerAndTheSeedsReadAsWithOneThread) {
  test::TTempDir dir;
  WriteLedgerRecording(dir.File("ledger.json"), 40, true);  // many batches of a few pages each
  ExpectSameReading(dir.File("ledger.json"), 8);
  ExpectSameReading(dir.File("ledger.json"), 2);
  int seeds = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VELTO_SOURCE_DIR) / "tests/fuzz/corpus/export")) {
    if (entry.path().extension() != ".json") continue;
    ExpectSameReading(entry.path().string(), 8);
    ++seeds;
  }
  EXPECT_GT(seeds, 10);
}

// A document of Count pages, page I written by Page(I), so that pages fill several batches and
// several batches are in flight.
std::string ManyPages(int Count, const std::function<std::string(int)>& Page,
                      const std::string& Separator = ", ") {
  std::string s =
      R"({"fonts": {"body": {"name": "Times New Roman", "size": 12, "style": ["bold"]}, "note": {}},)"
      "\n \"pages\": [\n";
  for (int i = 0; i < Count; ++i) s += (i ? Separator : "") + Page(i) + "\n";
  return s + R"(], "paper": {"width": 2970, "height": 2100}})";
}

// Named, default and inline fonts, escapes, characters beyond Windows-1252, every alignment; padded
// with white space to 4 KB, so that a batch (256 KB of text) holds about 64 pages.
std::string GoodPage(int I) {
  std::string s = R"({"runs": [)";
  for (int j = 0; j < I % 7; ++j) {
    s += j ? ", " : "";
    s += R"({"x": )" + std::to_string(I * 3 + j) + R"(.25, "y": )" + std::to_string(j * 40) +
         R"(, "text": "p)" + std::to_string(I) + " \\u00e9\\u2192 \xE2\x82\xAC\"" +
         (j % 3 == 0   ? R"(, "font": "body")"
          : j % 3 == 1 ? R"(, "font": {"name": "Courier New", "size": )" + std::to_string(8 + j) + "}"
                       : "") +
         R"(, "background": ")" + (j % 2 ? "#102030" : "#FFFFFF") + R"(", "align": ")" +
         (j % 3 == 0   ? "left"
          : j % 3 == 1 ? "right"
                       : "center") +
         "\"}";
  }
  s += "]";
  if (s.size() < 4095) s.append(4095 - s.size(), ' ');
  return s + "}";
}

TEST(ParallelReading, AFaultAnywhereIsRaisedBeforeAnyPageWithTheMessageOfTheWholeText) {
  struct TCase {
    std::string What;
    std::string Bad;  // the page that replaces page At
  };
  const std::vector<TCase> cases = {
      {"a value of the wrong type", R"({"runs": [{"x": 1, "y": "2", "text": "a"}]})"},
      {"a value out of range", R"({"runs": [{"x": 1, "y": 2, "text": "a", "font": {"size": 1001}}]})"},
      {"an unknown font", R"({"runs": [{"x": 1, "y": 2, "text": "a", "font": "nope"}]})"},
      {"a missing comma in a page", R"({"runs": [{"x": 1 "y": 2, "text": "a"}]})"},
      {"a missing key", R"({"runs": [{"x": 1, "text": "a"}]})"},
      {"a page that is a number", "42"},
      {"a page that is an array", R"([{"runs": []}])"},
      {"a page that is a string", R"("page")"},
      {"brackets that do not match", R"({"runs": [{"x": 1, "y": 2, "text": "a"}}])"},
  };
  test::TTempDir dir;
  const std::string file = dir.File("faulty.json");
  for (const TCase& c : cases) {
    for (int at : {0, 5, 63, 64, 200, 299}) {
      SCOPED_TRACE(c.What + " on page " + std::to_string(at));
      test::WriteFile(file, ManyPages(300, [&](int i) { return i == at ? c.Bad : GoodPage(i); }));
      const TReading whole = ReadWhole(file, 1);
      ASSERT_FALSE(whole.Fault.empty());
      EXPECT_EQ(whole.Pages.size(), static_cast<std::size_t>(at)) << whole.Fault;
      ExpectSameReading(file, 8);
    }
  }
  // Between two pages: a missing comma, two commas, and the same with white space.
  for (const std::string separator : {"  ", ",,", "\n", " , , ", ",\n,"}) {
    SCOPED_TRACE("separator [" + separator + "]");
    std::string text = ManyPages(300, GoodPage);
    const std::string page100 = GoodPage(100) + "\n";
    const std::size_t at = text.find(page100);
    ASSERT_NE(at, std::string::npos);
    text.replace(at - 2, 2, separator);
    test::WriteFile(file, text);
    EXPECT_FALSE(ReadWhole(file, 1).Fault.empty());
    ExpectSameReading(file, 8);
  }
  // After the last page: a comma, with and without white space.
  for (const std::string end : {",]", ", \n ]", ",,]"}) {
    SCOPED_TRACE("end [" + end + "]");
    std::string text = ManyPages(300, GoodPage);
    text.replace(text.rfind("\n]"), 2, end);
    test::WriteFile(file, text);
    EXPECT_FALSE(ReadWhole(file, 1).Fault.empty());
    ExpectSameReading(file, 8);
  }
}

// What the header pass finds (the document's structure: every string and bracket closed, UTF-8)
// is found before the first page, however many threads read it: nothing of the document is
// handed out.
TEST(ParallelReading, ADocumentWithAStructuralFaultOnItsLastPageHandsOutNoPage) {
  const std::vector<std::string> lastPages = {
      R"({"runs": [{"x": 1, "y": 2, "text": "cut short)",
      "{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"caf\xC3\x28\"}]}",  // invalid UTF-8
      R"({"runs": [{"x": 1, "y": 2, "text": "a"}]})",                   // one bracket short, below
      "{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\tb\"}]}",         // a tab in a string
      "{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\nb}]}",           // a string left open
      R"({"runs": []}]} {"more": 1)",                                   // text after the root
  };
  test::TTempDir dir;
  const std::string file = dir.File("last.json");
  for (std::size_t k = 0; k < lastPages.size(); ++k) {
    std::string text = ManyPages(300, [&](int i) { return i == 299 ? lastPages[k] : GoodPage(i); });
    if (k == 0 || k == 2 || k == 5) text = text.substr(0, text.rfind(lastPages[k]) + lastPages[k].size());
    if (k == 4) text = text.substr(0, text.rfind(']'));
    test::WriteFile(file, text);
    for (unsigned threads : {1u, 8u}) {
      SCOPED_TRACE("case " + std::to_string(k) + ", threads " + std::to_string(threads));
      const TReading reading = Read(file, threads);
      EXPECT_TRUE(reading.Pages.empty());
      EXPECT_NE(reading.Fault.find("last.json:"), std::string::npos) << reading.Fault;
    }
    ExpectSameReading(file, 8);
  }
}

// The pages are parsed again from the file after the check, in batches, on any number of threads;
// a byte order mark and a document on one line change nothing.
TEST(ParallelReading, PagesAreReadFromTheFileInBatchesOnAnyNumberOfThreads) {
  test::TTempDir dir;
  const std::string file = dir.File("long.json");
  // (Empty pages fill batches by their count.)
  for (const std::string& text : {ManyPages(700, GoodPage), "\xEF\xBB\xBF" + ManyPages(300, GoodPage, ","),
                                  ManyPages(2500, [](int) { return "{}"; })}) {
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    for (const std::string& written : {text, oneLine}) {
      test::WriteFile(file, written);
      const TReading whole = ReadWhole(file, 1);
      ASSERT_TRUE(whole.Fault.empty()) << whole.Fault;
      for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ExpectSamePages(Read(file, threads), whole, file);
      }
    }
  }
}

// The file is read again after its check: a change made meanwhile is told as that, not as a
// fault of the recording or as another recording's pages.
TEST(ParallelReading, AFileChangedWhileItIsReadIsToldAsThat) {
  test::TTempDir dir;
  const std::string file = dir.File("changing.json");
  for (const std::string change : {"appended", "rewritten", "cut"}) {
    SCOPED_TRACE(change);
    const std::string text = ManyPages(1000, GoodPage);  // more batches than the threads read ahead
    test::WriteFile(file, text);
    TFileDescriptor fd(::open(file.c_str(), O_RDONLY));
    auto reader = recording::OpenDocumentFile(file, std::move(fd), nullptr, TTextEncoding::Windows1252, 2);
    TRecordingPage page;
    ASSERT_TRUE(reader->NextPage(page));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a time of change of its own
    if (change == "appended") test::WriteFile(file, text + " ");
    if (change == "rewritten") test::WriteFile(file, ManyPages(1000, [](int I) { return GoodPage(I + 1); }));
    if (change == "cut") fs::resize_file(file, text.size() / 2);
    try {
      while (reader->NextPage(page)) {
      }
      ADD_FAILURE() << "no error";
    } catch (const ERecordingError& e) {
      EXPECT_EQ(std::string(e.what()), file +
                                           ": the recording changed while it was read: it must stay as it is "
                                           "until its export is complete");
    }
  }
}

// The caller may stop reading at any page: the threads are stopped with the reader.
TEST(ParallelReading, StopsWhenItsCallerStops) {
  test::TTempDir dir;
  const std::string file = dir.File("long.json");
  test::WriteFile(file, ManyPages(2000, GoodPage));
  for (int stop : {0, 1, 70, 1999}) {
    auto source = OpenRecording(file, nullptr, TTextEncoding::Windows1252, 8);
    TRecordingPage page;
    for (int i = 0; i < stop; ++i) ASSERT_TRUE(source->NextPage(page));
  }
  auto source = OpenRecording(file, nullptr, TTextEncoding::Windows1252, 8);
  TRecordingPage page;
  int pages = 0;
  while (source->NextPage(page)) ++pages;
  EXPECT_EQ(pages, 2000);
  EXPECT_FALSE(source->NextPage(page));
}

}  // namespace
}  // namespace velto
