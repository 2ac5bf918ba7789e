/*
 * Builds sample reports, works out where their runs should stand, and checks that against word
 * boxes read back from a rendered document. The expected side comes from a filter that records the
 * items of a job instead of drawing them; the found side is parsed from the output of pdftotext.
 * Both sides are brought to millimetres and page numbers before they meet. The check spells a
 * run's words along a line, scores the joined box by the run's alignment, then looks for found
 * runs that collide though their expected boxes do not.
 */
#include "interop/placement.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "core/velto_filter.h"
#include "platform/classlib/codepage.h"
#include <velto/recording.h>

namespace velto::test {
namespace {

constexpr TColor Navy = 0x800000;  // BGR: #000080
constexpr TColor LightBlue = 0xFAF3EE;

// Keeps the runs of every band with the box the capture gave them.
class TPlacementCapture : public TVeltoFilter {
 public:
  using TVeltoFilter::TVeltoFilter;
  std::vector<TExpectedRun> Runs;

 protected:
  void ProcessBand(TReportBand& Band) override {
    for (const TReportItem* item : Band) {
      TExpectedRun run;
      // Unicode is filled when the run has text of its own there; otherwise Text holds
      // Windows-1252 bytes. Either way the run ends up in UTF-8, which is what the found words are
      // compared in.
      run.Text = item->Unicode.empty() ? Cp1252ToUtf8(item->Text) : item->Unicode;
      run.Alignment = item->Alignment;
      // Item positions are in thousandths of a millimetre, so a TextLeft of 6000 becomes 6.0. The
      // right and bottom edges are added up before dividing.
      run.Box = {PageNo, item->TextLeft / 1000.0, item->Top / 1000.0, (item->TextLeft + item->Width) / 1000.0,
                 (item->Top + item->Height) / 1000.0};
      Runs.push_back(std::move(run));
      // The page outweighs the order within it: order 5 on page 2 gives 2000005, after 1000005 on
      // page 1. This holds while orders stay below a million and the sum fits an int, so up to
      // about page 2147.
      Order.push_back(item->Order + PageNo * 1000000);
    }
  }
  // Sorting waits until the base class has finished, so that a band handed over at that point
  // would be included.
  void FinishJob() override {
    TVeltoFilter::FinishJob();
    // Back into drawing order, page by page.
    std::vector<std::size_t> index(Runs.size());
    // Indexes are sorted instead of the runs because the keys live in a separate vector and the
    // comparison needs the original positions.
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return Order[a] < Order[b]; });
    std::vector<TExpectedRun> sorted;
    for (std::size_t i : index) sorted.push_back(Runs[i]);
    Runs = std::move(sorted);
  }

 private:
  // Parallel to Runs, one key pushed with each run, until FinishJob reorders Runs alone; after
  // that the two no longer match.
  std::vector<int> Order;
};

// Splits at white space, so repeated blanks vanish and a blank text gives no words. "€ 24.50"
// gives two, as pdftotext also breaks words at spaces.
std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The engine's text of a UTF-8 literal.
std::string Cp1252(const char* Utf8) {
  std::string out;
  // The count is required by the call but dropped here, so a literal with a character the engine's
  // text cannot hold would not be reported.
  std::int64_t replaced = 0;
  Utf8ToEngineText(Utf8, out, replaced);
  return out;
}

// A run of the report, its text given in UTF-8.
TRun Run(double X, double Y, const char* Text, const TFont& Font, TAlignment Alignment = taLeftJustify,
         TColor Background = clWhite) {
  return MakeRun(X, Y, Cp1252(Text), Font, Alignment, Background);
}

double Centre(double A, double B) { return (A + B) / 2; }

// Inset shrinks both boxes on every side, so they must share more than twice that much in both
// directions: with 0.1, more than 0.2 mm. Boxes that merely touch do not overlap, nor do boxes on
// different pages.
bool Overlap(const TBox& A, const TBox& B, double Inset) {
  return A.Page == B.Page && A.Left + Inset < B.Right - Inset && B.Left + Inset < A.Right - Inset &&
         A.Top + Inset < B.Bottom - Inset && B.Top + Inset < A.Bottom - Inset;
}

std::string Show(const TBox& B) {
  char s[96];
  std::snprintf(s, sizeof s, "p%d [%.1f %.1f %.1f %.1f] mm", B.Page, B.Left, B.Top, B.Right, B.Bottom);
  return s;
}

std::string Unescape(std::string S) {
  // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" must end as the text
  // "&lt;", not as "<". The loop below also steps past each replacement for the same reason.
  static const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (std::size_t at = 0; (at = S.find(from, at)) != std::string::npos; at += std::strlen(to))
      S.replace(at, std::strlen(from), to);
  return S;
}

// How far a found box stands from where the run should be (mm), by the run's alignment point, or
// infinity when it is out of bounds.
double Distance(const TExpectedRun& Run, const TBox& Found, const TPlacementRules& Rules) {
  const TBox& e = Run.Box;
  // The edge away from the alignment point may drift further, in proportion to the run's width,
  // since a reader's font may set the text wider or narrower. With a Tolerance of 1.5 and a
  // WidthShare of 0.1, a run 40 mm wide gets 1.5 + 4 = 5.5 mm.
  const double slack = Rules.Tolerance + Rules.WidthShare * (e.Right - e.Left);
  double anchor = 0;
  double left = std::abs(Found.Left - e.Left), right = std::abs(Found.Right - e.Right);
  switch (Run.Alignment) {
    case taRightJustify:
      anchor = right;
      if (left > slack) return std::numeric_limits<double>::infinity();
      break;
    case taCenter:
      // Matching centres alone would accept a box of quite the wrong width, so both edges are held
      // to the slack as well.
      anchor = std::abs(Centre(Found.Left, Found.Right) - Centre(e.Left, e.Right));
      if (left > slack || right > slack) return std::numeric_limits<double>::infinity();
      break;
    default:
      anchor = left;
      if (right > slack) return std::numeric_limits<double>::infinity();
  }
  // The alignment point itself gets only the plain tolerance, without the share of the width.
  if (anchor > Rules.Tolerance) return std::numeric_limits<double>::infinity();
  double vertical = 0;
  if (Rules.Vertical) {
    // Centres are compared because the height a reader gives a word box depends on its font data
    // and need not equal the captured height.
    vertical = std::abs(Centre(Found.Top, Found.Bottom) - Centre(e.Top, e.Bottom));
    if (vertical > Rules.Tolerance) return std::numeric_limits<double>::infinity();
  }
  // The sum ranks candidates, so that of several places with the same text the caller can take the
  // nearest.
  return anchor + vertical;
}

// The words from First on that spell Tokens along one line, left to right; their indexes, or none.
std::vector<std::size_t> Spell(const std::vector<TFoundWord>& Found, const std::vector<bool>& Used,
                               std::size_t First, const std::vector<std::string>& Tokens) {
  // First is taken unchecked: the caller has already matched it to the first token and seen that
  // it is unused. A single token therefore returns at once with just this word.
  std::vector<std::size_t> picked{First};
  const TBox& first = Found[First].Box;
  const double height = first.Bottom - first.Top;
  // Each step takes the nearest fitting word and never goes back on it; one token without a match
  // makes the whole attempt fail.
  for (std::size_t k = 1; k < Tokens.size(); ++k) {
    const TBox& last = Found[picked.back()].Box;
    std::size_t best = Found.size();
    double bestGap = 0;
    for (std::size_t i = 0; i < Found.size(); ++i) {
      const TBox& b = Found[i].Box;
      if (Used[i] || Found[i].Text != Tokens[k] || b.Page != first.Page) continue;
      // Measured from the first word, not the previous one, so that small steps cannot add up and
      // lead into the next line.
      if (std::abs(Centre(b.Top, b.Bottom) - Centre(first.Top, first.Bottom)) > height / 2) continue;
      double gap = b.Left - last.Right;
      // A slight overlap is allowed, and a space of up to two word heights, 8 mm for words 4 mm
      // high, which keeps a run from reaching into a distant column. Words picked in this call are
      // not yet in Used; the lower limit keeps a word from following itself, as its own gap is
      // minus its width.
      if (gap < -0.2 || gap > 2 * height) continue;
      if (best == Found.size() || gap < bestGap) best = i, bestGap = gap;
    }
    if (best == Found.size()) return {};
    picked.push_back(best);
  }
  return picked;
}

}  // namespace

std::vector<TPage> PlacementReport() {
  const TFont body = MakeFont("Arial", 10);
  const TFont heading = MakeFont("Arial", 10, {TFontStyle::fsBold}, clWhite);
  const TFont title = MakeFont("Times New Roman", 18, {TFontStyle::fsBold}, 0x800000);
  const TFont italic = MakeFont("Times New Roman", 11, {TFontStyle::fsItalic});
  const TFont sansItalic = MakeFont("Arial", 9, {TFontStyle::fsItalic}, 0x404040);
  const TFont amount = MakeFont("Courier New", 10);
  const TFont total = MakeFont("Arial", 10, {TFontStyle::fsBold, TFontStyle::fsUnderline});
  const TFont struck = MakeFont("Arial", 9, {TFontStyle::fsStrikeOut}, 0x808080);
  const TFont footer = MakeFont("Times New Roman", 9, {TFontStyle::fsItalic}, 0x808080);
  TPage p;
  // The paper's top edge and both margins.
  p.push_back(Run(40, 10, "Velto Trading Ltd.", body));
  p.push_back(Run(2090, 10, "Invoice 2026/1042-gy", body, taRightJustify));
  p.push_back(Run(1050, 150, "Invoice — quarterly supplies", title, taCenter));
  p.push_back(Run(1050, 260, "Jumping quotas, gauged yearly", italic, taCenter));
  // White bold headings on a navy band.
  p.push_back(Run(60, 400, "Description", heading, taLeftJustify, Navy));
  p.push_back(Run(1200, 400, "Qty", heading, taRightJustify, Navy));
  p.push_back(Run(1600, 400, "Unit price", heading, taRightJustify, Navy));
  p.push_back(Run(2090, 400, "Amount", heading, taRightJustify, Navy));
  struct TLine {
    const char* Description;
    const char* Qty;
    const char* Price;
    const char* Amount;
  };
  // Prices and amounts all begin with the separate word "€", so only the number beside it tells
  // them apart. The last description has characters that are escaped in markup. The amounts add up
  // to the total below: 294.00 + 135.00 + 3,112.00 + 1,112.50 = 4,653.50.
  const TLine lines[] = {
      {"Copy paper A4, 80 g (box of 5)", "12", "€ 24.50", "€ 294.00"},
      {"Café & Bar supplies, cups and saucers", "300", "€ 0.45", "€ 135.00"},
      {"Typing paper, glossy quality, heavy weight", "8", "€ 389.00", "€ 3,112.00"},
      {"Pens <blue>, \"gel\" type", "1,250", "€ 0.89", "€ 1,112.50"},
  };
  double y = 470;
  bool shaded = false;
  for (const TLine& l : lines) {
    const TColor bg = shaded ? LightBlue : clWhite;
    p.push_back(Run(60, y, l.Description, body, taLeftJustify, bg));
    p.push_back(Run(1200, y, l.Qty, amount, taRightJustify, bg));
    p.push_back(Run(1600, y, l.Price, amount, taRightJustify, bg));
    p.push_back(Run(2090, y, l.Amount, amount, taRightJustify, bg));
    y += 60;
    shaded = !shaded;
  }
  p.push_back(Run(60, 760, "Prices are quoted gross, in euro", sansItalic));
  p.push_back(Run(1000, 760, "was € 4,850.00", struck));
  p.push_back(Run(1350, 830, "Total due", total));
  p.push_back(Run(2090, 830, "€ 4,653.50", total, taRightJustify));
  // Centred near the right margin; a run at the left edge itself.
  p.push_back(Run(1900, 1000, "Approved", body, taCenter));
  p.push_back(Run(0, 1100, "Edge", body));
  // Descenders at the page's foot.
  p.push_back(Run(1050, 2880, "Page 1 of 1 - jolly gypsy quips", footer, taCenter));
  return {p};
}

std::vector<TPage> InvoiceReport() {
  const TFont body = MakeFont("Arial", 10);
  const TFont heading = MakeFont("Arial", 10, {TFontStyle::fsBold}, clWhite);
  const TFont total = MakeFont("Arial", 10, {TFontStyle::fsBold});
  const TFont title = MakeFont("Times New Roman", 16, {TFontStyle::fsBold});
  TPage p;
  auto run = [&p](double X, double Y, const char* Text, const TFont& Font, TAlignment A = taLeftJustify,
                  TColor Background = clWhite) { p.push_back(MakeRun(X, Y, Cp1252(Text), Font, A, Background)); };
  run(100, 100, "Invoice 2026-1042", title);
  run(1900, 120, "2026-12-22", body, taRightJustify);
  // Date, description, quantity (right), unit price (right), amount (right).
  run(100, 300, "Date", heading, taLeftJustify, Navy);
  run(400, 300, "Description", heading, taLeftJustify, Navy);
  run(1200, 300, "Qty", heading, taRightJustify, Navy);
  run(1550, 300, "Unit price", heading, taRightJustify, Navy);
  run(2000, 300, "Amount", heading, taRightJustify, Navy);
  struct TLine {
    const char* Date;
    const char* Description;
    const char* Qty;
    const char* Price;
    const char* Amount;
  };
  // The figures agree with each other and must be changed together: the amounts sum to 1,316.89,
  // 20 % of that is 263.38, and both make 1,580.27. The discount is 5 % of the 1,386.20 above it.
  // Negative amounts appear in two forms, in brackets and with a minus sign after the euro sign.
  const TLine lines[] = {
      {"2026-12-01", "Copy paper A4, 80 g", "12", "\u20AC 24.50", "\u20AC 294.00"},
      {"2026-12-03", "Toner cartridges", "1,250", "\u20AC 0.89", "\u20AC 1,112.50"},
      {"2026-12-07", "Desk lamps", "3", "\u20AC 49.90", "\u20AC 149.70"},
      {"2026-12-09", "Returned chairs", "2", "\u20AC 85.00", "(\u20AC 170.00)"},
      {"2026-12-15", "Loyalty discount", "1", "-5%", "\u20AC -69.31"},
  };
  double y = 380;
  for (const TLine& l : lines) {
    run(100, y, l.Date, body);
    run(400, y, l.Description, body);
    run(1200, y, l.Qty, body, taRightJustify);
    run(1550, y, l.Price, body, taRightJustify);
    run(2000, y, l.Amount, body, taRightJustify);
    y += 60;
  }
  run(400, 720, "Subtotal", total);
  run(2000, 720, "\u20AC 1,316.89", total, taRightJustify);
  run(400, 780, "VAT 20 %", body);
  run(2000, 780, "\u20AC 263.38", body, taRightJustify);
  run(400, 840, "Total due", total);
  run(2000, 840, "\u20AC 1,580.27", total, taRightJustify);
  // A run between two columns, and texts that only look like numbers.
  run(800, 960, "Order ACC-1042, ref. 007", body);
  run(1400, 960, "1.2.3", body, taRightJustify);
  return {p};
}

// The Amount column of InvoiceReport in row order, as numbers: the bracketed 170.00 is negative
// here. InvoiceTotal is the total with VAT, not the sum of these.
std::vector<double> InvoiceAmounts() { return {294.00, 1112.50, 149.70, -170.00, -69.31}; }
double InvoiceTotal() { return 1580.27; }

std::vector<TPage> MultilingualReport() {
  const TFont body = MakeFont("Arial", 10);
  const TFont bold = MakeFont("Arial", 10, {TFontStyle::fsBold});
  const TFont serif = MakeFont("Times New Roman", 11);
  const TFont serifItalic = MakeFont("Times New Roman", 11, {TFontStyle::fsItalic}, 0x404040);
  const TFont title = MakeFont("Times New Roman", 16, {TFontStyle::fsBold}, 0x800000);
  const TFont mono = MakeFont("Courier New", 10);
  const TFont heading = MakeFont("Arial", 10, {TFontStyle::fsBold}, clWhite);
  TPage p;
  // Text goes to MakeRun as UTF-8, without the Cp1252 step of the other reports, because that
  // conversion could not keep these scripts.
  auto run = [&p](double X, double Y, const char* Text, const TFont& Font, TAlignment A = taLeftJustify,
                  TColor Background = clWhite) { p.push_back(MakeRun(X, Y, Text, Font, A, Background)); };
  run(1050, 100, "Branches — Niederlassungen — Oddziały — 支店", title, taCenter);
  run(60, 250, "Country", heading, taLeftJustify, Navy);
  run(500, 250, "Branch", heading, taLeftJustify, Navy);
  run(1150, 250, "Manager", heading, taLeftJustify, Navy);
  run(2090, 250, "Sales", heading, taRightJustify, Navy);
  struct TLine {
    const char* Country;  // Windows-1252
    const char* Branch;
    // Points to one of the fonts above, so that scripts meet different faces, weights and slants
    // from row to row.
    const TFont* BranchFont;
    const char* Manager;
    const TFont* ManagerFont;
    const char* Sales;  // Windows-1252 or beyond
  };
  // Each row has at least one text beyond Windows-1252; in the last it is only the rupee sign.
  // "Café Müller" and the euro and yen amounts fit the code page, so both kinds of run share the
  // page.
  const TLine lines[] = {
      {"Poland", "Łódź, ulica Piotrkowska 104", &body, "Paweł Żółkiewski", &serif, "zł 1 200,00"},
      {"Czechia", "Příliš žluťoučký kůň", &serifItalic, "Jiří Dvořák", &body, "Kč 35 400"},
      {"Türkiye", "İstanbul, Beşiktaş", &bold, "Ayşe Yılmaz", &serif, "€ 8.150,00"},
      {"Greece", "Αθήνα, Ελλάδα", &serif, "Γιώργος Παπαδόπουλος", &body, "€ 4.020,50"},
      {"Russia", "Москва, Тверская улица", &mono, "Иван Петров", &serifItalic, "₽ 91 000"},
      {"Israel", "תל אביב", &body, "דוד לוי", &serif, "₪ 12,400"},
      {"China", "北京 上海 广州", &body, "王小明", &bold, "¥ 56,000"},
      {"Japan", "東京都 渋谷区", &serif, "ありがとう ございます", &body, "¥ 1,200,000"},
      {"India", "Mumbai office", &body, "Café Müller", &serif, "₹ 1,200"},
  };
  // Nine rows 80 apart end at 970, clear of the centred line at 1150; two more would reach 1130
  // and run into it.
  double y = 330;
  for (const TLine& l : lines) {
    run(60, y, l.Country, body);
    run(500, y, l.Branch, *l.BranchFont);
    run(1150, y, l.Manager, *l.ManagerFont);
    run(2090, y, l.Sales, mono, taRightJustify);
    y += 80;
  }
  run(1050, 1150, "Łódź · Αθήνα · Москва · 東京 — centred", serifItalic, taCenter);
  return {p};
}

std::vector<TExpectedRun> ExpectedRuns(const std::vector<TPage>& Pages) {
  // Declared before the capture so that it is destroyed after it, and the folder outlives the
  // filter writing there.
  TTempDir dir;
  TPlacementCapture capture(dir.File("capture.out"));
  RunJob(capture, Pages);
  // Read only once the job has run, because the runs are put into drawing order at its end.
  return capture.Runs;
}

std::vector<TFoundWord> ParseWordBoxes(const std::string& Xhtml) {
  // The boxes are in points, 72 to the inch of 25.4 mm, so 595 points come to about 210 mm.
  constexpr double mm = 25.4 / 72;
  // The number of attribute Name in Tag, or a negative number when it has none.
  auto attribute = [](std::string_view Tag, std::string_view Name) {
    // The leading space and the trailing =" make the whole name match, not the end of a longer
    // one. The number conversion then stops at the closing quote.
    const std::string key = " " + std::string(Name) + "=\"";
    const std::size_t at = Tag.find(key);
    return at == std::string_view::npos ? -1.0 : std::stod(std::string(Tag.substr(at + key.size())));
  };
  std::vector<TFoundWord> out;
  // Pages count from 1 with the first page tag, and have to agree with the numbers the capture
  // records, since words are only matched within their page.
  int page = 0;
  std::istringstream in(Xhtml);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    const std::size_t open = line.find("<word ");
    // A search that starts at npos finds nothing, so a line without a word leaves all later
    // positions at npos and one test below covers them. At most one word is read from a line.
    const std::size_t close = line.find('>', open);
    const std::size_t end = line.find("</word>", close);
    if (open == std::string::npos || close == std::string::npos || end == std::string::npos) continue;
    const std::string_view tag = std::string_view(line).substr(open, close - open);
    TFoundWord w;
    // Decoded only after the text is cut out, so an escaped angle bracket cannot be mistaken for
    // part of a tag.
    w.Text = Unescape(line.substr(close + 1, end - close - 1));
    w.Box = {page, attribute(tag, "xMin") * mm, attribute(tag, "yMin") * mm, attribute(tag, "xMax") * mm,
             attribute(tag, "yMax") * mm};
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<TFoundWord> ChromiumPrintedWords(const TTempDir& Dir, const std::string& Page) {
  std::string html = ReadFile(Page);
  // Zero margins on an A4 sheet keep positions on the page equal to positions on the paper, so the
  // printed boxes can be compared with the captured ones directly.
  html.insert(0, "<style>@page{size:210mm 297mm;margin:0}</style>");
  const std::string copy = Dir.File("print.htm"), pdf = Dir.File("print.pdf"), boxes = Dir.File("boxes.html");
  WriteFile(copy, html);
  std::string out;
  // The profile lives in the temporary folder, away from the user's own. Chromium refuses to run
  // as root with its sandbox on, hence the switch for user id 0 alone. The time limit of 120
  // seconds keeps a hanging browser from blocking the tests.
  const std::string chromium = "timeout 120 " + FindProgram("chromium") +
                               " --headless --disable-gpu --no-first-run --disable-background-networking"
                               " --disable-component-update --disable-sync --user-data-dir=" +
                               ShellQuote(Dir.File("chromium-profile")) +
                               (::geteuid() == 0 ? " --no-sandbox" : "") +
                               " --no-pdf-header-footer --print-to-pdf=" + ShellQuote(pdf) + " " +
                               ShellQuote("file://" + copy) + " 2>&1";
  EXPECT_EQ(RunCommand(chromium, &out), 0) << out;
  EXPECT_EQ(RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " " + ShellQuote(boxes) + " 2>&1", &out), 0)
      << out;
  return ParseWordBoxes(ReadFile(boxes));
}

std::vector<std::string> CheckPlacement(const std::vector<TExpectedRun>& Runs,
                                        const std::vector<TFoundWord>& Words_, const TPlacementRules& Rules) {
  std::vector<std::string> faults;
  // A word can serve one run only, so a text the report has twice must be found twice. Runs claim
  // words in their given order.
  std::vector<bool> used(Words_.size(), false);
  std::vector<std::pair<std::size_t, TBox>> found;  // run, its found box
  for (std::size_t r = 0; r < Runs.size(); ++r) {
    const TExpectedRun& run = Runs[r];
    const std::vector<std::string> tokens = Words(run.Text);
    // A blank run has nothing to look for and is passed over without a fault.
    if (tokens.empty()) continue;
    std::vector<std::size_t> best;
    TBox bestBox;
    double bestDistance = std::numeric_limits<double>::infinity();
    bool whole = false;
    for (std::size_t i = 0; i < Words_.size(); ++i) {
      if (used[i] || Words_[i].Text != tokens[0] || Words_[i].Box.Page != run.Box.Page) continue;
      std::vector<std::size_t> picked = Spell(Words_, used, i, tokens);
      if (picked.empty()) continue;
      whole = true;
      // Grows to enclose all the picked words, since the expected box covers the run as a whole.
      TBox box = Words_[picked.front()].Box;
      for (std::size_t k : picked) {
        const TBox& b = Words_[k].Box;
        box.Left = std::min(box.Left, b.Left), box.Right = std::max(box.Right, b.Right);
        box.Top = std::min(box.Top, b.Top), box.Bottom = std::max(box.Bottom, b.Bottom);
      }
      double d = Distance(run, box, Rules);
      // The first candidate is kept even at infinite distance, so that a misplaced run can be
      // reported with the place where it was found.
      if (best.empty() || d < bestDistance) best = picked, bestBox = box, bestDistance = d;
    }
    if (!whole) {
      // Gathers the words whose centres lie within 3 mm of the expected line, to show in the
      // message what stands there instead.
      std::string near;
      for (const TFoundWord& w : Words_)
        if (w.Box.Page == run.Box.Page &&
            std::abs(Centre(w.Box.Top, w.Box.Bottom) - Centre(run.Box.Top, run.Box.Bottom)) < 3)
          near += " '" + w.Text + "'";
      faults.push_back("\"" + run.Text + "\" not found whole on one line; words near its line:" + near);
      continue;
    }
    // Words of a misplaced run are claimed too, and its box still joins the overlap check below.
    for (std::size_t k : best) used[k] = true;
    if (!std::isfinite(bestDistance))
      faults.push_back("\"" + run.Text + "\" found at " + Show(bestBox) + ", expected at " + Show(run.Box));
    found.emplace_back(r, bestBox);
  }
  for (std::size_t a = 0; a < found.size(); ++a)
    for (std::size_t b = a + 1; b < found.size(); ++b) {
      const TExpectedRun& ra = Runs[found[a].first];
      const TExpectedRun& rb = Runs[found[b].first];
      // Found boxes must intrude by more than 0.2 mm, while any overlap of the expected boxes
      // excuses the pair: runs the report itself lays over each other are no fault.
      if (Overlap(found[a].second, found[b].second, 0.1) && !Overlap(ra.Box, rb.Box, 0))
        faults.push_back("\"" + ra.Text + "\" at " + Show(found[a].second) + " overlaps \"" + rb.Text +
                         "\" at " + Show(found[b].second));
    }
  return faults;
}

// Gives an empty text for an empty list, otherwise one indented line per fault.
std::string Describe(const std::vector<std::string>& Faults) {
  std::string out;
  for (const std::string& f : Faults) out += "  " + f + "\n";
  return out;
}

}  // namespace velto::test
