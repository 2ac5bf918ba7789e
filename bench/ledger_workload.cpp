/*
 * Turns the runs that ledger_page computes into calls on an export filter or into text files: a
 * JSON document, a stream of JSON lines or a tab-separated table. A page depends on its number
 * alone, so PlayLedger, fed from LedgerRuns, and the plain recordings place the same runs. The
 * three file writers compute one page at a time in a local array, so their memory does not grow
 * with the page count. They leave single writes unchecked and rely on the stream's error flag,
 * which they look at once, at the end.
 */
#include "bench/ledger_workload.h"

#include <cstdio>
#include <stdexcept>

namespace velto {

std::vector<ledger_run> LedgerRuns(int Pages) {
  // The cast comes before the multiplication, so the product is formed in std::size_t and not in
  // int.
  std::vector<ledger_run> runs(static_cast<std::size_t>(Pages) * LEDGER_RUNS_PER_PAGE);
  for (int p = 0; p < Pages; ++p)
    ledger_page(p, runs.data() + static_cast<std::size_t>(p) * LEDGER_RUNS_PER_PAGE);
  return runs;
}

TColor LedgerColor(unsigned Rgb) {
  // Swaps the outer bytes and keeps green in place: the light background 0xE0F0FF becomes
  // 0xFFF0E0, and the red 0xC00000 becomes 0x0000C0.
  return TColor{static_cast<std::uint32_t>(((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF))};
}

const TFont& LedgerFont(int I) {
  static const std::vector<TFont> fonts = [] {
    std::vector<TFont> f;
    for (const ledger_font& l : LEDGER_FONT_TABLE) {
      TFont font;
      font.Name = l.name;
      font.Size = l.size;
      if (l.bold) font.Style.Include(TFontStyle::fsBold);
      font.Color = LedgerColor(l.rgb);
      f.push_back(font);
    }
    return f;
  }();
  return fonts[static_cast<std::size_t>(I)];
}

void PlayLedger(TExportFilter& Filter, const std::vector<ledger_run>& Runs) {
  // In the order of LEDGER_LEFT, LEDGER_RIGHT and LEDGER_CENTER, because a run's align is used
  // directly as the index.
  static const TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
  // Whole pages only: 650 runs make 650 / 300 = 2 pages and the last 50 are not played. With no
  // runs the job is just Start and Finish.
  const std::size_t pages = Runs.size() / LEDGER_RUNS_PER_PAGE;
  Filter.Start(LEDGER_PAPER_WIDTH, LEDGER_PAPER_HEIGHT, TFont{});
  for (std::size_t p = 0; p < pages; ++p) {
    Filter.NewPage();
    const ledger_run* r = Runs.data() + p * LEDGER_RUNS_PER_PAGE;
    for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i)
      Filter.TextOut(r[i].x, r[i].y, LedgerFont(r[i].font), LedgerColor(r[i].background),
                     alignments[r[i].align], r[i].text);
    if (p + 1 == pages) Filter.SetLastPage(true);
    Filter.EndPage();
  }
  Filter.Finish();
}

namespace {

struct TFileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};

std::FILE* OpenForWriting(const std::string& FileName) {
  std::FILE* f = std::fopen(FileName.c_str(), "wb");
  if (!f) throw std::runtime_error("Cannot create " + FileName);
  return f;
}

void CloseWritten(std::FILE* F, const std::string& FileName) {
  // fclose writes out what is still buffered, so a full disk may show only in its result and not
  // in the error flag before it.
  if (std::ferror(F) || std::fclose(F) != 0) throw std::runtime_error("Cannot write " + FileName);
}

// The paper and the named fonts, as the members of the recording's first object, Break between them.
void PutLedgerHead(std::FILE* F, const char* Break) {
  // The outer object is left open on purpose: the document writer goes on with its pictures and
  // pages, while the stream writer closes it at once.
  std::fprintf(F, "{\"paper\": {\"width\": %d, \"height\": %d},%s\"fonts\": {", LEDGER_PAPER_WIDTH,
               LEDGER_PAPER_HEIGHT, Break);
  // The keys f0 to f4 are the table indexes, which is how the "font" member of a run refers back
  // to them.
  for (int i = 0; i < LEDGER_FONTS; ++i) {
    const ledger_font& l = LEDGER_FONT_TABLE[i];
    std::fprintf(F, "%s\"f%d\": {\"name\": \"%s\", \"size\": %d, \"style\": [%s], \"color\": \"#%06X\"}",
                 i ? ", " : "", i, l.name, l.size, l.bold ? "\"bold\"" : "", l.rgb);
  }
  std::fputs("}", F);
}

// The descriptions of the multilingual ledger, one in ten runs.
const char* const MultilingualItems[] = {"Προμήθειες και υπηρεσίες", "Аренда офиса", "咨询费用 上海",
                                         "Μεταφορικά έξοδα", "Ремонт оборудования", "软件许可证"};

// The run objects of one page, separated by Separator.
void PutLedgerRuns(std::FILE* F, int Page, const char* Separator, bool Multilingual = false) {
  // Indexed by a run's align, so the order has to follow the LEDGER_ alignment constants.
  static const char* const aligns[] = {"left", "right", "center"};
  ledger_run runs[LEDGER_RUNS_PER_PAGE];
  ledger_page(Page, runs);
  for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i) {
    const ledger_run& r = runs[i];
    // The texts hold neither quotes nor backslashes, so they go in as they are.
    std::fprintf(F,
                 "%s{\"x\": %d, \"y\": %d, \"text\": \"%s\", \"font\": \"f%d\", \"background\": \"#%06X\", "
                 "\"align\": \"%s\"}",
                 i ? Separator : "", r.x, r.y,
                 Multilingual && i % 10 == 1 ? MultilingualItems[(Page * 30 + i / 10) % 6] : r.text, r.font,
                 r.background, aligns[r.align]);
  }
}

// The logo of the drawn ledger: a PNG of 96 x 48 pixels with a transparent background, in base64.
constexpr const char* LedgerLogo =
    "iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwBAMAAAAcOGL8AAAAHlBMVEUAAAAfOmD////mjB4AAAAAAAAAAAAAAAAAAAAAAAAF5vGMAAAACnRSTlMA////AAAAAP//MLRKCgAAAKFJREFUeNrN1ksOgCAMBFC5AeUG5QQm3v9uaohSvzDoGLtywUsHP9Su+6RkV+j6knBH4MEG9y3cGfBvAhEw009BnCotDNOVEsCyLNOLrL4ViAVaCeKmVQkEA4QG1N7fEpAMtO7VgEEKv26BAFKYNVETGDbVPwZz/LwFBpAEFAKRC0LMX3bVMQMDsYk4wDwFEqg9W/kTCB6K+NiFBzv+68CtEdkmaGsfnuG+AAAAAElFTkSuQmCC";

// What the drawn ledger draws on every page before its runs: the logo, a band behind the first
// line, a rule between each two columns and one under the last line.
void PutLedgerDrawings(std::FILE* F, const char* Separator, bool LogoOnly) {
  // Each drawing ends with Separator, since the page's runs follow directly; without it the array
  // would not be valid JSON. The 200 x 100 frame keeps the 2:1 shape of the 96 x 48 pixels.
  std::fprintf(F, "{\"kind\": \"picture\", \"x\": 1800, \"y\": 20, \"width\": 200, \"height\": 100, "
                  "\"picture\": \"logo\"}%s", Separator);
  if (LogoOnly) return;
  // The band spans y 140 to 190: it starts above the first line at 150 and ends before the second
  // at 195.
  std::fprintf(F, "{\"kind\": \"box\", \"x\": 80, \"y\": 140, \"width\": 1940, \"height\": 50, "
                  "\"fill\": \"#DDE6F0\", \"border\": {\"width\": 2}}%s", Separator);
  // The rules stand clear of the anchors: 360 is 20 left of the descriptions at 380, and 1660 is
  // right of the amounts, whose text ends at 1650 - 20 = 1630.
  for (const int x : {360, 920, 1320, 1660})
    std::fprintf(F, "{\"kind\": \"line\", \"x1\": %d, \"y1\": 140, \"x2\": %d, \"y2\": 2900, \"width\": 2, "
                    "\"color\": \"#A0A0A0\"}%s", x, x, Separator);
  std::fprintf(F, "{\"kind\": \"line\", \"x1\": 80, \"y1\": 2910, \"x2\": 2020, \"y2\": 2910, "
                  "\"style\": \"dash\"}%s", Separator);
}

}  // namespace

void WriteLedgerRecording(const std::string& FileName, int Pages, bool Multilingual, bool Drawn, bool LogoOnly) {
  std::FILE* f = OpenForWriting(FileName);
  PutLedgerHead(f, "\n ");
  if (Drawn) std::fprintf(f, ",\n \"pictures\": {\"logo\": {\"data\": \"%s\"}}", LedgerLogo);
  std::fputs(",\n \"pages\": [\n", f);
  for (int p = 0; p < Pages; ++p) {
    // The comma goes before each page but the first, so one page needs none and zero pages still
    // give a valid empty array.
    std::fputs(p ? ",\n  {\"runs\": [\n    " : "  {\"runs\": [\n    ", f);
    // LogoOnly has an effect only together with Drawn, which also puts the picture's data into the
    // header.
    if (Drawn) PutLedgerDrawings(f, ",\n    ", LogoOnly);
    PutLedgerRuns(f, p, ",\n    ", Multilingual);
    std::fputs("]}", f);
  }
  std::fputs("\n ]}\n", f);
  CloseWritten(f, FileName);
}

void WriteLedgerStream(const std::string& FileName, int Pages) {
  const bool out = FileName == "-";
  std::FILE* f = out ? stdout : OpenForWriting(FileName);
  // A space instead of a line break keeps the header on one line, as a format with one object a
  // line needs.
  PutLedgerHead(f, " ");
  std::fputs("}\n", f);
  for (int p = 0; p < Pages; ++p) {
    std::fputs("{\"runs\": [", f);
    PutLedgerRuns(f, p, ", ");
    std::fputs("]}\n", f);
  }
  if (out) {
    // Standard output is flushed but not closed, as it was not opened here; the flush brings out a
    // write error that buffering would hide until later.
    if (std::fflush(f) != 0 || std::ferror(f)) throw std::runtime_error("Cannot write the standard output");
  } else {
    CloseWritten(f, FileName);
  }
}

void WriteLedgerTable(const std::string& FileName, int Pages) {
  std::FILE* f = OpenForWriting(FileName);
  ledger_run runs[LEDGER_RUNS_PER_PAGE];
  for (int p = 0; p < Pages; ++p) {
    ledger_page(p, runs);
    for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i) {
      const ledger_run& r = runs[i];
      std::fprintf(f, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%06X\t%s\n", p, i / LEDGER_COLUMNS, i % LEDGER_COLUMNS,
                   r.font, r.align, r.x, r.y, r.background, r.text);
    }
  }
  CloseWritten(f, FileName);
}

}  // namespace velto
