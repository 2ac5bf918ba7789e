// Reading a recording on a thread of its own: the caller must see exactly what the source gives.
#include "platform/engine/read_ahead_source.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <velto/recording_reader.h>

namespace velto {
namespace {

// Pages as comparable values: each run's place, text and font, and the page's inline fonts.
using TRunValue = std::tuple<double, double, std::string, TFont, TColor, int>;
std::vector<std::vector<TRunValue>> ReadAll(TRecordingSource& Source, std::size_t* InlineFonts = nullptr) {
  std::vector<std::vector<TRunValue>> pages;
  TRecordingPage page;
  while (Source.NextPage(page)) {
    auto& runs = pages.emplace_back();
    for (const TRecordingRun& r : page.Runs)
      runs.emplace_back(r.X, r.Y, r.Text, *r.Font, r.Background, static_cast<int>(r.Alignment));
    if (InlineFonts) *InlineFonts += page.InlineFonts.size();
  }
  return pages;
}

// A recording of Pages pages, every third one empty, with named and inline fonts and texts
// Windows-1252 cannot hold; a bad run on page FailAt when it is given.
std::string Recording(int Pages, int FailAt = -1) {
  std::string json = R"({"fonts": {"b": {"name": "Arial", "size": 10, "style": ["bold"]}}, "pages": [)";
  for (int p = 0; p < Pages; ++p) {
    if (p > 0) json += ",";
    if (p % 3 == 2) {
      json += "{}";
      continue;
    }
    json += R"({"runs": [)";
    for (int r = 0; r < 40; ++r) {
      if (r > 0) json += ",";
      const std::string n = std::to_string(p * 100 + r);
      json += R"({"x": )" + n + R"(, "y": )" + std::to_string(r * 45) + R"(, "text": "run )" + n +
              (r == 7 ? " \u2192" : "") + R"(", "font": )" +
              (r % 2 ? R"("b")" : R"({"name": "Courier New", "size": )" + std::to_string(8 + r % 5) + "}") + "}";
    }
    if (p == FailAt) json += R"(, {"x": 1, "y": 2})";
    json += "]}";
  }
  return json + "]}";
}

TEST(ReadAheadSource, GivesThePagesOfItsSourceInOrder) {
  const std::string json = Recording(50);
  auto direct = OpenRecordingDocument(json, "r.json");
  std::size_t directFonts = 0;
  const auto expected = ReadAll(*direct, &directFonts);

  // By pages, and by runs (pages of 40 runs: a budget of 50 holds two pages, of 1 still one).
  for (auto [depth, budget] : {std::pair<std::size_t, std::size_t>{1, 65536}, {3, 65536}, {64, 65536}, {64, 50}, {64, 1}}) {
    TReadAheadSource ahead(OpenRecordingDocument(json, "r.json"), depth, budget);
    EXPECT_EQ(ahead.Header().Fonts.size(), 1u);
    std::size_t fonts = 0;
    EXPECT_EQ(ReadAll(ahead, &fonts), expected) << "depth " << depth << ", budget " << budget;
    EXPECT_EQ(fonts, directFonts);
    EXPECT_EQ(ahead.ReplacedCharacters(), direct->ReplacedCharacters());
    TRecordingPage page;
    EXPECT_FALSE(ahead.NextPage(page));  // and stays at its end
    EXPECT_TRUE(page.Runs.empty());
  }
}

TEST(ReadAheadSource, RaisesAFaultAfterThePagesBeforeIt) {
  const std::string json = Recording(30, 19);
  std::string message;
  try {
    auto direct = OpenRecordingDocument(json, "bad.json");
    ReadAll(*direct);
  } catch (const ERecordingError& e) {
    message = e.what();
  }
  ASSERT_NE(message.find("pages[19].runs[40]: missing key \"text\""), std::string::npos) << message;

  TReadAheadSource ahead(OpenRecordingDocument(json, "bad.json"), 4);
  TRecordingPage page;
  for (int p = 0; p < 19; ++p) ASSERT_TRUE(ahead.NextPage(page)) << p;
  try {
    ahead.NextPage(page);
    ADD_FAILURE() << "no fault raised";
  } catch (const ERecordingError& e) {
    EXPECT_EQ(e.what(), message);
  }
  EXPECT_FALSE(ahead.NextPage(page));
}

TEST(ReadAheadSource, StopsReadingWhenItsCallerStops) {
  // Destroyed after one page of many, it must neither hang nor leak what it read ahead.
  TReadAheadSource ahead(OpenRecordingDocument(Recording(300), "long.json"));
  TRecordingPage page;
  EXPECT_TRUE(ahead.NextPage(page));
}

}  // namespace
}  // namespace velto
