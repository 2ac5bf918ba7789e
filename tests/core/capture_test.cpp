#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "logging_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

using test::TLoggingFilter;
using test::TRun;
using test::TTempDir;

TEST(Capture, Keys) {
  EXPECT_EQ(test::CaptureKey(25400, 10000), "0002540000010000");
  EXPECT_EQ(test::CaptureKey(0, 0), "0000000000000000");
  EXPECT_EQ(test::CaptureKey(-100, 5), "-0000010000000005");
  EXPECT_EQ(test::CaptureKey(123456789, 1), "12345678900000001");
}

TEST(Capture, SortKeysOfEightDigitsOrderAsTheirTexts) {
  // Positions of eight digits and fewer keep the order their texts had, so that the pages of every
  // report within 100 m keep their order; beyond that, and below 0, the numbers decide.
  std::uint64_t state = 12345;
  auto next = [&state](std::int32_t Limit) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int32_t>((state >> 33) % (static_cast<std::uint64_t>(Limit) + 1));
  };
  for (int n = 0; n < 20000; ++n) {
    // Small values often, so that equal halves come up.
    const std::int32_t limit = n % 2 ? 99999999 : 30;
    const std::int32_t t1 = next(limit), l1 = next(limit), t2 = next(limit), l2 = next(limit);
    const bool byText = test::CaptureKey(t1, l1) < test::CaptureKey(t2, l2);
    const bool byNumber = TVeltoFilter::SortKey(t1, l1) < TVeltoFilter::SortKey(t2, l2);
    ASSERT_EQ(byText, byNumber) << t1 << "," << l1 << " and " << t2 << "," << l2;
  }
  struct {
    std::int32_t T1, L1, T2, L2;
  } lessThan[] = {
      {-1, 0, 0, 0},
      {-300, 0, -100, 0},
      {0, -300, 0, -100},
      {99999999, 0, 100000000, 0},
      {5, 20000000, 5, 100000000},
      {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 0},
      {0, std::numeric_limits<std::int32_t>::max(), 1, std::numeric_limits<std::int32_t>::min()},
  };
  for (auto& c : lessThan)
    EXPECT_LT(TVeltoFilter::SortKey(c.T1, c.L1), TVeltoFilter::SortKey(c.T2, c.L2))
        << c.T1 << "," << c.L1 << " before " << c.T2 << "," << c.L2;
}

// "Total" in Arial 10 (Liberation Sans at 13 pixels, hinted) measures 28 pixels, 7408 µm, and its
// line 15 pixels, 3968 µm: figures set by hand, so that the alignment rule is checked against
// numbers, not against itself. From an anchor at 10 mm the text starts there, ends 2 mm left of
// it, or is centred on it.
TEST(Capture, CalcSizePlacesTextByAlignment) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  struct {
    TAlignment Alignment;
    std::string Text;
    std::int32_t Left, TextLeft, Width;
  } cases[] = {
      {taLeftJustify, "Total", 10000, 10000, 7408},
      {taRightJustify, "Total", 10000, 592, 7408},
      {taCenter, "Total", 10000, 6296, 7408},
      {taCenter, "Total", 10001, 6297, 7408},
      {taLeftJustify, "", 1000, 1000, 0},
      {taCenter, "", 1000, 1000, 0},
      {taRightJustify, "", 1000, -1000, 0},  // nothing clamps to the page
  };
  for (auto& c : cases) {
    TReportItem item;
    item.Left = c.Left;
    item.Text = c.Text;
    item.Font = &font;
    item.Alignment = c.Alignment;
    filter.CalcSize(item);
    EXPECT_EQ(item.TextLeft, c.TextLeft) << c.Text << " " << int(c.Alignment);
    EXPECT_EQ(item.Width, c.Width);
    EXPECT_EQ(item.TextWidth, item.Width);
    EXPECT_EQ(item.Height, 3968);
    EXPECT_EQ(item.TextHeight, item.Height);
  }
}

TEST(Capture, CalcSizeKeepsFixedSizesAndOtherKinds) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  // A fixed frame keeps TextLeft at Left: 1000, not 1000 - 6000 / 2 = -2000 as a free centred text
  // of that width would get.
  TReportItem fixed;
  fixed.Left = 1000;
  fixed.Width = 6000;
  fixed.Height = 3439;
  fixed.FixedSize = true;
  fixed.Font = &font;
  fixed.Text = "x";
  fixed.Alignment = taCenter;
  filter.CalcSize(fixed);
  EXPECT_EQ(fixed.Width, 6000);
  EXPECT_EQ(fixed.Height, 3439);
  EXPECT_EQ(fixed.TextLeft, 1000);  // centred in its own frame

  TReportItem line;
  line.ItemType = riLine;
  line.Left = 5;
  line.Font = &font;
  filter.CalcSize(line);
  EXPECT_EQ(line.Width, 0);
  EXPECT_EQ(line.TextLeft, 0);
}

TEST(Capture, RunsKeepPositionsOrderAndTheirFont) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  filter.Start(2100, 2970, font);
  filter.NewPage();
  filter.TextOut(100, 254, font, clYellow, taLeftJustify, "a");
  filter.TextOut(100, 254, font, clWhite, taRightJustify, "b");  // same place: both kept
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(filter.Seen.size(), 2u);
  EXPECT_EQ(filter.Seen[0].Top, 25400);
  EXPECT_EQ(filter.Seen[0].Left, 10000);
  EXPECT_EQ(filter.Seen[0].Order, 1);
  EXPECT_EQ(filter.Seen[0].Color, clYellow);
  EXPECT_EQ(*filter.Seen[0].Font, font);
  EXPECT_EQ(filter.Seen[1].Font, filter.Seen[0].Font);  // one copy of each font
  EXPECT_EQ(filter.Seen[1].Order, 2);
  EXPECT_EQ(filter.Seen[1].Alignment, taRightJustify);
}

// The capture keeps what it needs of a run's font: the caller's font may be a temporary, or an
// object changed between two runs, and every run keeps the font it was drawn with.
TEST(Capture, ARunKeepsItsFontWhateverBecomesOfTheCallersObject) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font = test::MakeFont("Arial", 20, {TFontStyle::fsBold});
  filter.Start(2100, 2970, font);
  filter.NewPage();
  filter.TextOut(100, 100, font, clWhite, taLeftJustify, "Title");
  font.Size = 10;  // the same object, changed
  font.Style = {};
  filter.TextOut(100, 400, font, clWhite, taLeftJustify, "Body");
  filter.TextOut(100, 500, TFont{"Times New Roman", 12, {TFontStyle::fsItalic}}, clWhite, taLeftJustify, "Note");
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(filter.Seen.size(), 3u);
  EXPECT_EQ(*filter.Seen[0].Font, test::MakeFont("Arial", 20, {TFontStyle::fsBold}));
  EXPECT_EQ(*filter.Seen[1].Font, test::MakeFont("Arial", 10));
  EXPECT_EQ(*filter.Seen[2].Font, test::MakeFont("Times New Roman", 12, {TFontStyle::fsItalic}));
  // Each was measured in its own font: the title's line is twice as tall as the body's.
  EXPECT_GT(filter.Seen[0].Height, filter.Seen[1].Height * 3 / 2);
}

TEST(Capture, TextsInUtf8KeepTheirUnicodeFormWhenWindows1252CannotHoldThem) {
  struct TCase {
    std::string_view Given;
    const char* Text;     // Windows-1252
    const char* Unicode;  // UTF-8, empty when Text says it all
    // Micrometres, set by hand: 10-point Arial at the canvas's 13 px em, its advances hinted to
    // whole pixels (a character Arial lacks in the face fontconfig gives it), 26.46 um a pixel.
    std::int32_t Width;
  };
  using namespace std::string_view_literals;
  const TCase cases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80", "", 9789},                                // 37 px; fits
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xF3" "d?", "\xC5\x81\xC3\xB3" "d\xC5\xBA", 7408},        // Łódź, 28 px
      {"\xF0\x9F\x98\x80!", "?!", "\xF0\x9F\x98\x80!", 4497},                            // beyond U+FFFF, 17 px
      {"a\xC2\x85" "b", "a?b", "", 5556},                                              // a C1 control alone
      {"\xE6\x9D\xB1\xC2\x85\xFF", "???", "\xE6\x9D\xB1??", 7143},  // 東 (13 px), C1, a bad byte: 27 px
      {"n\0ul"sv, "n?ul", "", 6350},                                                  // a NUL keeps its place
      {"\0\xC5\x81"sv, "??", "?\xC5\x81", 3704},                                        // a NUL and Ł
      {"", "", "", 0},
  };
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  SetTextEncoding(TTextEncoding::Utf8);
  filter.Start(2100, 2970, font);
  SetTextEncoding(TTextEncoding::Windows1252);  // the job keeps the encoding it started with
  filter.NewPage();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    filter.TextOut(100, 100 + 100.0 * i, font, clWhite, taLeftJustify, cases[i].Given);
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(filter.Seen.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TReportItem& item = filter.Seen[i];
    SCOPED_TRACE(std::string(cases[i].Given));
    EXPECT_EQ(item.Text, cases[i].Text);
    EXPECT_EQ(item.Unicode, cases[i].Unicode);
    // A text beyond Windows-1252 is measured by its characters, not by its "?".
    EXPECT_EQ(item.Width, cases[i].Width);
  }
}

TEST(Capture, FontNamesReachTheWritersInUtf8) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  const TFont ascii = test::MakeFont("Arial", 10);
  const TFont accented = test::MakeFont("Caf\xE9 Sans", 10);  // Windows-1252, as the engine gives it
  filter.Start(2100, 2970, ascii);
  filter.NewPage();
  filter.TextOut(100, 100, ascii, clWhite, taLeftJustify, "a");
  filter.TextOut(100, 200, accented, clWhite, taLeftJustify, "b");
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(filter.Seen.size(), 2u);
  EXPECT_EQ(*filter.Seen[0].Font, ascii);  // an ASCII name is kept as it is
  EXPECT_EQ(filter.FontNames[1], "Caf\xC3\xA9 Sans");
}

// A NUL is a character no format shows, and every C library a writer calls would end the text at
// it: in texts, font names and options it is "?" in both encodings, and the text keeps its length.
TEST(Capture, NulsGoAsQuestionMarksInTextsFontNamesAndOptions) {
  using namespace std::string_literals;
  for (TTextEncoding encoding : {TTextEncoding::Windows1252, TTextEncoding::Utf8}) {
    SCOPED_TRACE(encoding == TTextEncoding::Utf8 ? "UTF-8" : "Windows-1252");
    TTempDir dir;
    TLoggingFilter filter(dir.File("job"));
    const TFont font = test::MakeFont("Ari\0al"s, 10);
    SetTextEncoding(encoding);
    filter.Start(2100, 2970, font);
    filter.NewPage();
    filter.TextOut(100, 100, font, clWhite, taLeftJustify, "n\0ul\0"s);
    filter.EndPage();
    filter.Finish();
    SetTextEncoding(TTextEncoding::Windows1252);
    ASSERT_EQ(filter.Seen.size(), 1u);
    EXPECT_EQ(filter.Seen[0].Text, "n?ul?");
    EXPECT_EQ(filter.FontNames[0], "Ari?al");
    EXPECT_EQ(SplitText("T\0itle"s, encoding).Cp1252, "T?itle");
  }
}

TEST(Capture, JobWithoutPagesCreatesAndClosesTheJobFile) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job.out"));
  test::RunJob(filter, {});
  EXPECT_EQ(filter.Calls, (std::vector<std::string>{"StartJob", "FinishJob"}));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"job.out"});
  EXPECT_EQ(filter.WrittenFiles(), std::vector<std::string>{dir.File("job.out")});
}

// A call out of the engine's order is refused with the call and the state named, and changes
// nothing: the job goes on as if it had not been made.
TEST(Capture, CallsOutOfOrderAreRefusedWithTheCallAndTheState) {
  const TFont font;
  using TCall = std::function<void(TLoggingFilter&)>;
  const TCall start = [&](TLoggingFilter& F) { F.Start(2100, 2970, font); };
  const TCall newPage = [](TLoggingFilter& F) { F.NewPage(); };
  const TCall text = [&](TLoggingFilter& F) { F.TextOut(0, 0, font, clWhite, taLeftJustify, "x"); };
  struct TCase {
    const char* Name;
    std::vector<TCall> Before;
    TCall Call;
    const char* Message;
  } cases[] = {
      {"TextOut before Start", {}, text,
       "TextOut out of order: no job is running; call it between NewPage and EndPage"},
      {"NewPage before Start", {}, newPage, "NewPage out of order: no job is running; call Start first"},
      {"Finish before Start", {}, [](TLoggingFilter& F) { F.Finish(); },
       "Finish out of order: no job is running; call Start first"},
      {"TextOut before NewPage", {start}, text,
       "TextOut out of order: the job is between pages; call it between NewPage and EndPage"},
      {"LineOut before NewPage", {start}, [](TLoggingFilter& F) { F.LineOut(0, 0, 10, 0, {}); },
       "LineOut out of order: the job is between pages; call it between NewPage and EndPage"},
      {"OutlineOut before Start", {}, [](TLoggingFilter& F) { F.OutlineOut(0, 1, "a"); },
       "OutlineOut out of order: no job is running; call it between NewPage and EndPage"},
      {"OutlineOut between pages", {start}, [](TLoggingFilter& F) { F.OutlineOut(0, 1, "a"); },
       "OutlineOut out of order: the job is between pages; call it between NewPage and EndPage"},
      {"EndPage without NewPage", {start}, [](TLoggingFilter& F) { F.EndPage(); },
       "EndPage out of order: the job is between pages; call it between NewPage and EndPage"},
      {"Start twice", {start}, start, "Start out of order: the job is between pages; Finish the job first"},
      {"NewPage twice", {start, newPage}, newPage, "NewPage out of order: a page is open; call EndPage first"},
      {"Finish with a page open", {start, newPage}, [](TLoggingFilter& F) { F.Finish(); },
       "Finish out of order: a page is open; call EndPage first"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TLoggingFilter filter(dir.File("job"));
    for (const TCall& call : c.Before) call(filter);
    try {
      c.Call(filter);
      ADD_FAILURE() << "taken";
    } catch (const ECallOrder& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  // The refused call changed nothing: the job completes with its one run.
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  start(filter);
  EXPECT_THROW(text(filter), ECallOrder);
  newPage(filter);
  text(filter);
  filter.EndPage();
  filter.Finish();
  EXPECT_EQ(filter.Bands, (std::vector<std::vector<std::string>>{{"x"}}));
}

// Outline entries reach the replay of their own page, with their place in micrometres and a copy
// of their title; a page that is not replayed takes its entries with it.
TEST(Capture, OutlineEntriesReachTheReplayOfTheirPage) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  filter.Start(2100, 2970, font);
  filter.NewPage();
  std::string title = "Sales";
  filter.OutlineOut(254, 1, title);
  title = "changed";  // the entry keeps its own copy
  filter.TextOut(0, 0, font, clWhite, taLeftJustify, "a");
  filter.OutlineOut(-10, 3, std::string("N\0rth", 5));
  filter.EndPage();
  filter.NewPage();  // an entry but nothing drawn: no page, no entry
  filter.OutlineOut(0, 1, "lost");
  filter.EndPage();
  filter.NewPage();
  filter.TextOut(0, 0, font, clWhite, taLeftJustify, "b");
  filter.EndPage();
  filter.NewPage();
  filter.TextOut(0, 0, font, clWhite, taLeftJustify, "c");
  filter.OutlineOut(12.5, 2, "Caf\xC3\xA9");  // UTF-8 as given: the writer splits it
  filter.EndPage();
  filter.Finish();
  using TEntry = TVeltoFilter::TOutlineEntry;
  auto same = [](const std::vector<TEntry>& A, const std::vector<TEntry>& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
      if (A[i].Top != B[i].Top || A[i].Level != B[i].Level || A[i].Title != B[i].Title) return false;
    return true;
  };
  ASSERT_EQ(filter.PageOutlines.size(), 3u);
  EXPECT_TRUE(same(filter.PageOutlines[0], {{25400, 1, "Sales"}, {-1000, 3, "N?rth"}}));
  EXPECT_TRUE(filter.PageOutlines[1].empty());
  EXPECT_TRUE(same(filter.PageOutlines[2], {{1250, 2, "Caf\xC3\xA9"}}));
}

TEST(Capture, OutlineEntriesWithoutLevelOrTitleAreRefused) {
  struct {
    std::int32_t Level;
    const char* Title;
    const char* Message;
  } cases[] = {
      {0, "a", "OutlineOut: the level of an outline entry is 1 (the top) or more, not 0"},
      {-2, "a", "OutlineOut: the level of an outline entry is 1 (the top) or more, not -2"},
      {1, "", "OutlineOut: an outline entry needs a title, and this one is empty"},
  };
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  filter.Start(2100, 2970, font);
  filter.NewPage();
  for (const auto& c : cases) {
    try {
      filter.OutlineOut(0, c.Level, c.Title);
      ADD_FAILURE() << "taken: " << c.Message;
    } catch (const ECallOrder&) {
      ADD_FAILURE() << "not a fault of order: " << c.Message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  // The refused entries left nothing behind; the page goes on.
  filter.TextOut(0, 0, font, clWhite, taLeftJustify, "a");
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(filter.PageOutlines.size(), 1u);
  EXPECT_TRUE(filter.PageOutlines[0].empty());
}

TEST(Capture, JobFileThatCannotBeCreatedFailsTheStart) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("missing/job.out"));
  TFont font;
  // Caught by hand because the message must name the path, which EXPECT_THROW alone would not
  // check.
  try {
    filter.Start(2100, 2970, font);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("missing/job.out")), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velto
