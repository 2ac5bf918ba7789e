/*
 * Builds sample reports and checks that the text another program reads from their output stands
 * where it should. The report builders return pages of runs placed in tenths of a millimetre.
 * ExpectedRuns measures those runs through an outside script and turns them into boxes and
 * baselines in millimetres. ParseWordBoxes, MuPDFWords and ChromiumPrintedWords bring what a
 * reader found into the same units and page numbers. CheckPlacement then matches the found words
 * to the expected runs and returns its faults as text, which Describe joins for a test's message.
 * The text encoding in force when a report is built must still be in force when ExpectedRuns reads
 * it.
 */
#include "interop/placement.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "platform/classlib/codepage.h"
#include <velto/recording.h>
#include <velto/text_encoding.h>

namespace velto::test {
namespace {

constexpr TColor Navy = 0x800000;  // BGR: #000080
// In the same byte order as Navy, blue first: #EEF3FA.
constexpr TColor LightBlue = 0xFAF3EE;

// Measures runs with the faces' own advances, independently of our measure: each run's face is the
// file fontconfig matches for its name and style (fc-match), a character that face lacks is measured
// in the face fontconfig matches for the same name and style holding it, and widths are the faces'
// unhinted advances (fontTools) at the run's size in points. Reads one run a line, its name, bold,
// italic, underline, size and hexadecimal UTF-8 text separated by tabs; writes its width, where the outlines'
// ink begins and ends along it, how far the ink rises above the baseline and falls below it (an
// underline's included), the
// face's Windows ascent and descent (the line a screen canvas gives the face), all in millimetres,
// the PostScript names of the faces its characters are drawn in, and the file.
constexpr const char* MeasureScript = R"(import subprocess, sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
faces = {}
def face(pattern):
    found = subprocess.run(['fc-match', '-f', '%{file}\n%{index}', pattern], capture_output=True,
                           text=True, check=True).stdout.split('\n')
    key = (found[0], int(found[1] or 0))
    if key not in faces:
        f = TTFont(key[0], fontNumber=key[1], lazy=True)
        faces[key] = (key[0], f.getBestCmap(), f['hmtx'], f['head'].unitsPerEm, f['OS/2'],
                      f.getGlyphOrder()[0], f.getGlyphSet(), f['post'], f['name'].getDebugName(6))
    return faces[key]
for line in open(sys.argv[1], encoding='utf-8'):
    name, bold, italic, underline, size, text = line.rstrip('\n').split('\t')
    pattern = ''.join('\\' + c if c in '\\-:,' else c for c in name)
    pattern += (':weight=bold' if bold == '1' else '') + (':slant=italic' if italic == '1' else '')
    own = face(pattern)
    file, _, _, em, os2, _, _, post, _ = own
    width, ink, names = 0.0, [], set()
    for c in bytes.fromhex(text).decode('utf-8', 'replace'):
        drawn = own if ord(c) in own[1] else face(pattern + ':charset=%x' % ord(c))
        _, cmap, hmtx, em2, _, missing, glyphs, _, psname = drawn
        names.add(psname)
        name = cmap.get(ord(c), missing)
        advance, lsb = hmtx[name]
        # Where the glyph's outline lies, along the line and about the baseline (a space has none).
        pen = BoundsPen(glyphs)
        glyphs[name].draw(pen)
        if pen.bounds is not None:
            x0, y0, x1, y1 = pen.bounds
            ink.append((width + x0 / em2, width + x1 / em2, y1 / em2, -y0 / em2))
        width += advance / em2
    mm = int(size) * 25.4 / 72
    inkLeft = min((i[0] for i in ink), default=0) * mm
    inkRight = max((i[1] for i in ink), default=0) * mm
    inkAbove = max((i[2] for i in ink), default=0) * mm
    below = [i[3] for i in ink]
    if underline == '1':
        # The underline hangs from the face's underline position, its thickness deep.
        below.append((post.underlineThickness - post.underlinePosition) / em)
    inkBelow = max(below, default=0) * mm
    print(width * mm, inkLeft, inkRight, inkAbove, inkBelow, os2.usWinAscent / em * mm,
          os2.usWinDescent / em * mm, ','.join(sorted(names)) or '-', file)
)";

// Splits at whitespace, and a stretch of several spaces gives no empty word. Blank text gives an
// empty list, which CheckPlacement takes as nothing to look for.
std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The engine's text of a UTF-8 literal.
std::string Cp1252(const char* Utf8) {
  std::string out;
  // Utf8ToEngineText needs somewhere to put this count, but it is not looked at: a literal with
  // characters that had to be replaced goes into the report without notice.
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

// Inset moves the edges of both boxes inwards, so they must share more than twice Inset in both
// directions. With 0.1, a box ending at 20.0 mm and one starting at 19.9 mm do not overlap, since
// 20.0 < 19.9 fails. The comparisons are strict, so with 0 boxes that merely touch do not overlap
// either.
bool Overlap(const TBox& A, const TBox& B, double Inset) {
  return A.Page == B.Page && A.Left + Inset < B.Right - Inset && B.Left + Inset < A.Right - Inset &&
         A.Top + Inset < B.Bottom - Inset && B.Top + Inset < A.Bottom - Inset;
}

std::string Show(const TBox& B) {
  char s[96];
  std::snprintf(s, sizeof s, "p%d [%.2f %.2f %.2f %.2f] mm", B.Page, B.Left, B.Top, B.Right, B.Bottom);
  return s;
}
std::string Show(const TFoundWord& W) {
  // Starts empty, so a word whose reader gave no baseline (NaN) is shown by its box alone.
  char s[48] = "";
  if (!std::isnan(W.Baseline)) std::snprintf(s, sizeof s, ", baseline %.2f", W.Baseline);
  return Show(W.Box) + s;
}
std::string Show(const TExpectedRun& R) {
  // Indexed by the alignment's value, so the names must keep the order of the enumeration; the
  // remainder keeps a value above 2 inside the array.
  static const char* const fixes[] = {"left edge", "right edge", "centre"};
  char s[96];
  std::snprintf(s, sizeof s, ", baseline %.2f, %s %.2f", R.Baseline, fixes[R.Alignment % 3], R.Anchor);
  return Show(R.Box) + s;
}

std::string Unescape(std::string S) {
  // The ampersand comes last: replaced first, it would turn the escaped text "&amp;lt;" into
  // "&lt;" and then into "<", where the text really reads "&lt;".
  static const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  // After a replacement the search goes on behind the text just written, so "&amp;amp;" loses one
  // level of escaping and not two.
  for (auto [from, to] : entities)
    for (std::size_t at = 0; (at = S.find(from, at)) != std::string::npos; at += std::strlen(to))
      S.replace(at, std::strlen(from), to);
  // Characters by their numbers (MuPDF writes every one beyond ASCII so), in UTF-8.
  for (std::size_t at = 0; (at = S.find("&#x", at)) != std::string::npos;) {
    const std::size_t end = S.find(';', at);
    // A reference without its semicolon ends the loop and leaves the rest of the text as it is.
    // Between "&#x" and the semicolon std::stoul needs a hexadecimal digit to start with, and
    // throws without one.
    if (end == std::string::npos) break;
    const auto c = static_cast<char32_t>(std::stoul(S.substr(at + 3, end - at - 3), nullptr, 16));
    std::string utf8;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | c >> 6), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Four bits go into the first byte and six into each of the two after it: U+20AC, the euro
      // sign, becomes E2 82 AC.
      utf8 += static_cast<char>(0xE0 | c >> 12), utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18), utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    S.replace(at, end + 1 - at, utf8);
    // Steps over the character just written, so a decoded ampersand cannot start another reference
    // together with the text behind it.
    at += utf8.size();
  }
  return S;
}

// A length as a format that writes whole units of the given size truncates it.
double OnGrid(double Mm, double UnitsPerMm) {
  // With 2 units to the millimetre, 12.7 mm is 25.4 units, cut to 25, which is 12.5 mm. Zero or a
  // negative number of units means the format has no grid, and the length stays as it is.
  return UnitsPerMm > 0 ? std::floor(Mm * UnitsPerMm) / UnitsPerMm : Mm;
}

// How far a found box stands from where the run should be (mm), or infinity when it is out of
// bounds.
double Distance(const TExpectedRun& Run, const TFoundWord& Found, const TPlacementRules& Rules) {
  // The edge that alignment fixes, or the centre, is measured and held to Edge. The far edge
  // depends on the reader's own font widths, so it gets a wider tolerance and can rule a place out
  // but adds nothing to the distance. CheckPlacement uses the result both to choose between places
  // with the same text and to tell whether the chosen one is good enough.
  const TBox& f = Found.Box;
  // The text's left edge as the format can write it; the other edges follow it.
  const double shift = OnGrid(Run.Box.Left, Rules.UnitsPerMm) - Run.Box.Left;
  // All three move together because the format truncates the start and the text keeps its width.
  // On a grid of half millimetres a left edge of 12.7 becomes 12.5, and the right edge and the
  // anchor move 0.2 to the left with it.
  const double left = Run.Box.Left + shift, right = Run.Box.Right + shift, anchor = Run.Anchor + shift;
  // The allowance grows with the text, as small differences in advance add up along it: with a
  // FarEdge of 1 and a WidthShare of 0.02, a run 50 mm wide may end 2 mm off.
  const double far = Rules.FarEdge + Rules.WidthShare * Run.Width;
  double fixed = 0;
  bool farOut = false;
  switch (Run.Alignment) {
    case taRightJustify:
      fixed = std::abs(f.Right - anchor);
      farOut = std::abs(f.Left - left) > far;
      break;
    case taCenter:
      // A difference in width spreads to both sides of a centred run, so its middle is the fixed
      // point and both edges are held to the far tolerance.
      fixed = std::abs(Centre(f.Left, f.Right) - anchor);
      farOut = std::abs(f.Left - left) > far || std::abs(f.Right - right) > far;
      break;
    default:
      fixed = std::abs(f.Left - anchor);
      farOut = std::abs(f.Right - right) > far;
  }
  if (fixed > Rules.Edge || farOut) return std::numeric_limits<double>::infinity();
  // Stays 0 when the rules leave height out, or when they compare it from line to line. In the
  // second case CheckPlacement does that comparison itself, once it has placed the runs.
  double vertical = 0;
  if (Rules.Vertical && !Rules.FromLineAbove) {
    // A reader that gives the baseline is held to it, the others to the top of the text's line.
    vertical = std::isnan(Found.Baseline) ? std::abs(f.Top - OnGrid(Run.Box.Top, Rules.UnitsPerMm))
                                          : std::abs(Found.Baseline - OnGrid(Run.Baseline, Rules.UnitsPerMm));
    if (vertical > Rules.Top) return std::numeric_limits<double>::infinity();
  }
  // Both parts are in millimetres, so of two places within bounds the one nearer in the two
  // directions together wins.
  return fixed + vertical;
}

// The words from First on that spell Tokens along one line, left to right; their indexes, or none.
std::vector<std::size_t> Spell(const std::vector<TFoundWord>& Found, const std::vector<bool>& Used,
                               std::size_t First, const std::vector<std::string>& Tokens) {
  // First is taken on trust: the caller has already checked its text, its page and that it is
  // free. From there each further token goes to the free word of that text with the smallest gap
  // behind the last one picked, and no earlier choice is taken back.
  std::vector<std::size_t> picked{First};
  const TBox& first = Found[First].Box;
  const double height = first.Bottom - first.Top;
  for (std::size_t k = 1; k < Tokens.size(); ++k) {
    const TBox& last = Found[picked.back()].Box;
    std::size_t best = Found.size();
    double bestGap = 0;
    for (std::size_t i = 0; i < Found.size(); ++i) {
      const TBox& b = Found[i].Box;
      if (Used[i] || Found[i].Text != Tokens[k] || b.Page != first.Page) continue;
      // On the same line means that the middles lie within half the first word's height. It is
      // measured from the first word and not from the last one picked, so the line cannot drift
      // down the page word by word.
      if (std::abs(Centre(b.Top, b.Bottom) - Centre(first.Top, first.Bottom)) > height / 2) continue;
      double gap = b.Left - last.Right;
      // Neighbours may overlap by 0.2 mm, which allows for rounding, and may stand up to two word
      // heights apart: behind a word 4 mm high, 8 mm. The lower bound also keeps a word wider than
      // 0.2 mm from being picked as its own successor when a token repeats.
      if (gap < -0.2 || gap > 2 * height) continue;
      if (best == Found.size() || gap < bestGap) best = i, bestGap = gap;
    }
    // One missing token drops the whole attempt, so the result is either empty or holds one index
    // for each token.
    if (best == Found.size()) return {};
    picked.push_back(best);
  }
  return picked;
}

}  // namespace

// Positions are in tenths of a millimetre. Right-aligned runs end 2 mm left of their anchor, so
// those at 2090 end at 207 mm. This is where the columns' right edges are expected.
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
  // The second and the last description hold an ampersand, angle brackets and quotes, which markup
  // writes as entities. They match the found words only after Unescape has put them back.
  const TLine lines[] = {
      {"Copy paper A4, 80 g (box of 5)", "12", "€ 24.50", "€ 294.00"},
      {"Café & Bar supplies, cups and saucers", "300", "€ 0.45", "€ 135.00"},
      {"Typing paper, glossy quality, heavy weight", "8", "€ 389.00", "€ 3,112.00"},
      {"Pens <blue>, \"gel\" type", "1,250", "€ 0.89", "€ 1,112.50"},
  };
  double y = 470;
  bool shaded = false;
  for (const TLine& l : lines) {
    // Rows take turns, white first, so the second and the fourth row have the light blue
    // background.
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

// Runs beside each other often start at different heights: the title at 12 mm and the page number
// at 14 mm, the company at 30 mm and the date at 32 mm. Such runs share part of their height
// without sharing a line, and a format that forces them into common rows shows it as shifted or
// overlapping text.
std::vector<TPage> OverlapReport() {
  const TFont title = MakeFont("Times New Roman", 14, {TFontStyle::fsBold});
  const TFont small = MakeFont("Arial", 8);
  const TFont body = MakeFont("Arial", 10);
  const TFont heading = MakeFont("Arial", 20, {TFontStyle::fsBold}, Navy);
  const TFont footer = MakeFont("Times New Roman", 9, {TFontStyle::fsItalic});
  TPage p;
  auto run = [&p](double X, double Y, const char* Text, const TFont& Font, TAlignment A = taLeftJustify) {
    p.push_back(Run(X, Y, Text, Font, A));
  };
  run(100, 120, "Statement of account", title);
  run(2000, 140, "Page 1", small, taRightJustify);
  run(100, 300, "Velto Trading Ltd.", body);
  run(2000, 320, "22 December 2026", body, taRightJustify);
  run(100, 345, "12 Harbour Road", body);
  run(100, 390, "Portsmouth PO1 3AB", body);
  run(100, 520, "Account summary", heading);
  run(1100, 560, "(all amounts in euro)", small);
  static const char* const items[] = {"Copy paper", "Ink refills", "Desk lamps", "Freight", "Consulting"};
  int entry = 0;
  // Gives 36 rows 6 mm apart, from 70 mm to 280 mm down the page, with entry running from 0 to 35.
  for (double y = 700; y <= 2800; y += 60, ++entry) {
    char date[16], description[48], amount[24];
    // The remainders keep the month within 1 to 12 and the day within 1 to 28, so each date exists
    // in the calendar. Entry 35 gives 2026-12-08, voucher 1035 and the amount 1395.55.
    std::snprintf(date, sizeof date, "2026-%02d-%02d", entry % 12 + 1, entry % 28 + 1);
    std::snprintf(description, sizeof description, "%s, voucher %d", items[entry % 5], 1000 + entry);
    std::snprintf(amount, sizeof amount, "%d.%02d", 100 + entry * 37, entry * 13 % 100);
    run(100, y, date, body);
    run(450, y, description, body);
    run(2000, y, amount, body, taRightJustify);
  }
  run(1050, 2890, "Statement 2026/12 - end of page", footer, taCenter);
  return {p};
}

std::vector<TPage> SpecimenReport() {
  const TFont label = MakeFont("Arial", 8, {}, 0x404040);
  // The top of a text of Size points that shares its baseline with a text of Base points whose top
  // is Top (tenths of a millimetre): the faces' ascents are near 0.9 em.
  auto onBaseline = [](double Top, int Base, int Size) { return Top + (Base - Size) * 0.9 * 254 / 72; };
  // The rows below step down by the size of their face, so the page holds 36 of them and the last,
  // at 28 pt, starts about 282 mm down. Another face or size would push the end of the page
  // further.
  TPage p;
  p.push_back(Run(100, 120, "Type specimen", MakeFont("Times New Roman", 14, {TFontStyle::fsBold})));
  p.push_back(Run(2000, 140, "Page 1", label, taRightJustify));
  static std::vector<TFont> faces;  // alive as long as the page's runs
  // The vector outlives the call, so without this a second call would add the 36 faces again and
  // set 72 rows on the page.
  faces.clear();
  for (const char* name : {"Arial", "Times New Roman", "Courier New"})
    for (TFontStyles style :
         {TFontStyles{}, TFontStyles{TFontStyle::fsBold}, TFontStyles{TFontStyle::fsItalic}})
      for (int size : {8, 12, 18, 28}) faces.push_back(MakeFont(name, size, style));
  double y = 250;
  char sizeText[16];
  for (const TFont& face : faces) {
    // Courier New sets the pangram wider: a shorter one keeps it on the paper.
    const char* sample = face.Name == "Courier New" && face.Size > 12
                             ? "Sphinx of black quartz"
                             : "Sphinx of black quartz, judge my vow";
    p.push_back(Run(300, y, sample, face));
    // One buffer serves for all the labels, because Run turns it into a string of its own before
    // the next row overwrites it.
    std::snprintf(sizeText, sizeof sizeText, "%d pt", face.Size);
    // The label is smaller than most samples, so its top must lie lower for the baselines to meet:
    // beside a 12 pt sample by 4 x 0.9 x 254 / 72 = 12.7 tenths, or 1.27 mm.
    p.push_back(Run(100, onBaseline(y, face.Size, 8), sizeText, label));
    // At 12 pt this is 42.3 x 1.2 + 5, about 55.8 tenths of a millimetre.
    y += face.Size * 254 / 72.0 * 1.2 + 5;  // a line and a half millimetre
  }
  return {p};
}

// The figures agree with one another: the amounts add up to 1,316.89, 20 % of that is 263.38, and
// the total is 1,580.27. InvoiceAmounts and InvoiceTotal repeat them as numbers, so a change to a
// row must be carried through to the sums here and to those two functions.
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
  // The amounts show negative numbers in two ways: in parentheses, where (€ 170.00) stands for
  // -170.00, and with a minus behind the currency sign. The discount is 5 % of the 1,386.20 above
  // it, which gives 69.31.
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

// In the order of the invoice's rows, with the amount in parentheses as a negative number. They
// are written out here and not read from the report.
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
  // The text goes to MakeRun as UTF-8, without the conversion the other reports use. The text
  // encoding must therefore be UTF-8 when the report is drawn and when ExpectedRuns reads it,
  // which would otherwise convert these bytes as if they were Windows-1252.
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
    const TFont* BranchFont;
    const char* Manager;
    const TFont* ManagerFont;
    const char* Sales;  // Windows-1252 or beyond
  };
  // The rows point to the fonts above and not to copies, so the table is good only inside this
  // function. Branch and manager are set in different faces in each row, which puts several
  // scripts through more than one face and style.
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

// Works in two passes. The first lists the runs for the script, one line each, and stores what
// needs no measuring: text, alignment, page and top. The second reads one line of results for each
// run, in the same order, and derives the edges and the baseline from it. One call of the script
// measures the whole report, as starting it for each run would be slow.
std::vector<TExpectedRun> ExpectedRuns(const std::vector<TPage>& Pages) {
  TTempDir dir;
  const bool utf8 = TextEncoding() == TTextEncoding::Utf8;
  std::string list;
  std::vector<TExpectedRun> runs;
  int page = 0;
  for (const TPage& p : Pages) {
    if (p.empty()) continue;  // a page without text is not exported
    ++page;
    for (const TRun& r : p) {
      TExpectedRun run;
      run.Text = utf8 ? r.Text : Cp1252ToUtf8(r.Text);
      run.Alignment = r.Alignment;
      run.Box.Page = page;
      run.Box.Top = r.Y / 10;
      runs.push_back(std::move(run));
      // The text goes as hexadecimal digits so that a tab or a line break in it cannot split the
      // line. The fields must keep the order in which the script unpacks them.
      list += (utf8 ? r.Font.Name : Cp1252ToUtf8(r.Font.Name)) + "\t" + (r.Font.Bold() ? "1" : "0") + "\t" +
              (r.Font.Italic() ? "1" : "0") + "\t" + (r.Font.Underline() ? "1" : "0") + "\t" +
              std::to_string(r.Font.Size) + "\t" + ToHex(runs.back().Text) + "\n";
    }
  }
  const std::string script = dir.File("measure.py"), in = dir.File("runs.txt");
  WriteFile(script, MeasureScript);
  WriteFile(in, list);
  std::string out;
  // Standard error is joined to the output so that a failing script's traceback shows in the
  // test's message. The expectation does not stop the function: the check of the count at the end
  // reports the runs left without a measure.
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(in) + " 2>&1", &out), 0) << out;
  std::istringstream lines(out);
  std::size_t k = 0;
  const TPage* pageOf = nullptr;
  std::size_t pageIndex = 0, runIndex = 0;
  for (std::string line; k < runs.size() && std::getline(lines, line); ++k) {
    // The recording's run of this line.
    while (pageOf == nullptr || runIndex == pageOf->size()) pageOf = &Pages[pageIndex++], runIndex = 0;
    const TRun& r = (*pageOf)[runIndex++];
    TExpectedRun& run = runs[k];
    std::istringstream fields(line);
    std::string names;
    // The order is that of the script's print call. The first seven are numbers in millimetres, so
    // a line of an error message makes the reading fail here.
    fields >> run.Width >> run.InkLeft >> run.InkRight >> run.InkAbove >> run.InkBelow >> run.Ascent >>
        run.Descent >> names >> run.Face;
    // Splits the names at the commas, the last one ending at the end of the string: "A,B" gives
    // "A", then "B", then the position 4 lies beyond the size of 3 and the loop ends. The script
    // writes "-" for a run without characters, which leaves the list empty.
    for (std::size_t at = 0; names != "-" && at <= names.size();) {
      const std::size_t comma = std::min(names.find(',', at), names.size());
      run.Faces.push_back(names.substr(at, comma - at));
      at = comma + 1;
    }
    const double anchor = r.X / 10;
    switch (r.Alignment) {
      case taRightJustify:
        run.Anchor = anchor - 2;  // right-aligned text ends 2 mm left of its anchor
        run.Box.Left = run.Anchor - run.Width;
        break;
      case taCenter:
        run.Anchor = anchor;
        run.Box.Left = anchor - run.Width / 2;
        break;
      default:
        run.Anchor = run.Box.Left = anchor;
    }
    run.Box.Right = run.Box.Left + run.Width;
    // The ascent is that of the run's own face even where some characters are drawn in another, so
    // a fallback face does not move the expected baseline.
    run.Baseline = run.Box.Top + run.Ascent;
    run.Box.Bottom = run.Baseline + run.Descent;
  }
  // A shorter output would leave the last runs with a page and a top but no width or baseline.
  EXPECT_EQ(k, runs.size()) << "the measure of the runs gave\n" << out;
  return runs;
}

// Reads the output of pdftotext -bbox line by line and expects a word's opening tag, text and
// closing tag on one line. Coordinates come in points from the top left of the page and leave in
// millimetres. Pages are counted from 1, as ExpectedRuns counts them.
std::vector<TFoundWord> ParseWordBoxes(const std::string& Xhtml) {
  constexpr double mm = 25.4 / 72;
  // The number of attribute Name in Tag, or a negative number when it has none.
  auto attribute = [](std::string_view Tag, std::string_view Name) {
    // The space in front and the equals sign with its quote behind keep a name from matching a
    // part of a longer one.
    const std::string key = " " + std::string(Name) + "=\"";
    const std::size_t at = Tag.find(key);
    return at == std::string_view::npos ? -1.0 : std::stod(std::string(Tag.substr(at + key.size())));
  };
  std::vector<TFoundWord> out;
  int page = 0;
  std::istringstream in(Xhtml);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    const std::size_t open = line.find("<word ");
    const std::size_t close = line.find('>', open);
    const std::size_t end = line.find("</word>", close);
    // One check after the three searches is enough: a search that starts from npos finds nothing,
    // so a line without a word tag fails in all of them.
    if (open == std::string::npos || close == std::string::npos || end == std::string::npos) continue;
    const std::string_view tag = std::string_view(line).substr(open, close - open);
    TFoundWord w;
    w.Text = Unescape(line.substr(close + 1, end - close - 1));
    w.Box = {page, attribute(tag, "xMin") * mm, attribute(tag, "yMin") * mm, attribute(tag, "xMax") * mm,
             attribute(tag, "yMax") * mm};
    out.push_back(std::move(w));
  }
  return out;
}

// MuPDF's structured text lists single characters, so the words are put together here: a space, a
// character without text or the start or end of a line closes the current word, and the next
// character opens a new one. Unlike the boxes from pdftotext, these words carry a baseline, which
// lets CheckPlacement hold them to it.
std::vector<TFoundWord> MuPDFWords(const TTempDir& Dir, const std::string& Path) {
  constexpr double mm = 25.4 / 72;
  const std::string stext = Dir.File("mupdf.stext");
  std::string out;
  EXPECT_EQ(RunCommand("mutool draw -F stext -o " + ShellQuote(stext) + " " + ShellQuote(Path) + " 2>&1", &out), 0)
      << out;
  auto attribute = [](std::string_view Tag, std::string_view Name) {
    const std::string key = " " + std::string(Name) + "=\"";
    const std::size_t at = Tag.find(key);
    if (at == std::string_view::npos) return std::string();
    const std::size_t from = at + key.size();
    return std::string(Tag.substr(from, Tag.find('"', from) - from));
  };
  std::vector<TFoundWord> words;
  bool open = false;  // whether the last word may grow
  int page = 0;
  std::istringstream in(ReadFile(stext));
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    if (line.find("<line ") != std::string::npos || line.find("</line>") != std::string::npos) open = false;
    if (line.find("<char ") == std::string::npos) continue;
    const std::string c = Unescape(attribute(line, "c"));
    if (c == " " || c.empty()) {
      open = false;
      continue;
    }
    // The quad: upper left, upper right, lower left, lower right corners.
    double q[8] = {};
    // Pairs of x and y: q[1] is the top of the character's cell, q[2] its right edge and q[5] its
    // foot. The 0 each value starts with stays where the attribute is missing.
    std::istringstream(attribute(line, "quad")) >> q[0] >> q[1] >> q[2] >> q[3] >> q[4] >> q[5] >> q[6] >> q[7];
    const double x = std::stod(attribute(line, "x")) * mm, y = std::stod(attribute(line, "y")) * mm;
    if (!open) {
      // The word starts at its first character's origin, which is where the line of text places
      // it, and takes its baseline from that character. The right edge starts at the same point
      // and is moved out below by each character, this first one included.
      words.push_back({"", {page, x, q[1] * mm, x, q[5] * mm}, y});
      open = true;
    }
    TFoundWord& w = words.back();
    w.Text += c;
    w.Box.Right = std::max(w.Box.Right, q[2] * mm);
    w.Box.Top = std::min(w.Box.Top, q[1] * mm), w.Box.Bottom = std::max(w.Box.Bottom, q[5] * mm);
  }
  return words;
}

std::vector<TFoundWord> ChromiumPrintedWords(const TTempDir& Dir, const std::string& Page) {
  const std::string pdf = Dir.File("print.pdf"), boxes = Dir.File("boxes.html");
  std::string out;
  // The time limit of 120 seconds ends a browser that hangs, and the run then fails by its exit
  // code. The profile lies in the scratch folder, apart from the user's own. Chromium does not
  // start as root with its sandbox on, so the switch that turns it off is added for root alone.
  const std::string chromium = "timeout 120 " + FindProgram("chromium") +
                               " --headless --disable-gpu --no-first-run --disable-background-networking"
                               " --disable-component-update --disable-sync --user-data-dir=" +
                               ShellQuote(Dir.File("chromium-profile")) +
                               (::geteuid() == 0 ? " --no-sandbox" : "") +
                               " --no-pdf-header-footer --print-to-pdf=" + ShellQuote(pdf) + " " +
                               ShellQuote("file://" + Page) + " 2>&1";
  EXPECT_EQ(RunCommand(chromium, &out), 0) << out;
  EXPECT_EQ(RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " " + ShellQuote(boxes) + " 2>&1", &out), 0)
      << out;
  return ParseWordBoxes(ReadFile(boxes));
}

// Goes through the runs in order and gives each the nearest place where its words stand together
// on a line. It then compares baselines between lines if the rules ask for it, and last looks for
// found runs that overlap where the report's do not. A run can appear in more than one fault. An
// empty result means that no fault was found.
std::vector<std::string> CheckPlacement(const std::vector<TExpectedRun>& Runs,
                                        const std::vector<TFoundWord>& Words_, const TPlacementRules& Rules,
                                        std::vector<bool>* Faulty) {
  std::vector<std::string> faults;
  std::vector<bool> faulty(Runs.size(), false);
  // A found word belongs to one run at most, so a text the report holds twice must also be found
  // twice.
  std::vector<bool> used(Words_.size(), false);
  // Holds the runs whose text was found, misplaced ones included, and grows in step with
  // baselines: the same index means the same run in both. Its indexes are not those of Runs, as
  // missing and blank runs are left out.
  std::vector<std::pair<std::size_t, TBox>> found;  // run, its found box
  std::vector<double> baselines;                     // and its found baseline
  for (std::size_t r = 0; r < Runs.size(); ++r) {
    const TExpectedRun& run = Runs[r];
    const std::vector<std::string> tokens = Words(run.Text);
    if (tokens.empty()) continue;
    std::vector<std::size_t> best;
    TFoundWord bestWord;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Tells text that is missing or broken up from text that is whole but in the wrong place,
    // which get different messages.
    bool whole = false;
    for (std::size_t i = 0; i < Words_.size(); ++i) {
      if (used[i] || Words_[i].Text != tokens[0] || Words_[i].Box.Page != run.Box.Page) continue;
      std::vector<std::size_t> picked = Spell(Words_, used, i, tokens);
      if (picked.empty()) continue;
      whole = true;
      // Starts as a copy of the first word and so keeps its page and baseline, while the box grows
      // to hold the other words.
      TFoundWord whole_ = Words_[picked.front()];
      TBox& box = whole_.Box;
      for (std::size_t k : picked) {
        const TBox& b = Words_[k].Box;
        box.Left = std::min(box.Left, b.Left), box.Right = std::max(box.Right, b.Right);
        box.Top = std::min(box.Top, b.Top), box.Bottom = std::max(box.Bottom, b.Bottom);
      }
      double d = Distance(run, whole_, Rules);
      // The first place is taken even at an infinite distance, so that a misplaced run can be
      // reported with the position where it was found. A later place replaces it only if it is
      // nearer.
      if (best.empty() || d < bestDistance) best = picked, bestWord = whole_, bestDistance = d;
    }
    if (!whole) {
      std::string near;
      for (const TFoundWord& w : Words_)
        if (w.Box.Page == run.Box.Page &&
            std::abs(Centre(w.Box.Top, w.Box.Bottom) - Centre(run.Box.Top, run.Box.Bottom)) < 3)
          near += " '" + w.Text + "'";
      faults.push_back("\"" + run.Text + "\" not found whole on one line; words near its line:" + near);
      faulty[r] = true;
      continue;
    }
    // Done for a misplaced run too: its words are spoken for and cannot stand in for a later run
    // with the same text.
    for (std::size_t k : best) used[k] = true;
    if (!std::isfinite(bestDistance)) {
      faults.push_back("\"" + run.Text + "\" found at " + Show(bestWord) + ", expected at " + Show(run));
      faulty[r] = true;
    }
    found.emplace_back(r, bestWord.Box);
    baselines.push_back(bestWord.Baseline);
  }
  if (Rules.Vertical && Rules.FromLineAbove) {
    // Each run's baseline stands as far below the baseline of the line above it as in the report.
    // The runs of a line share one baseline there, set by the line's fonts as the reader sees
    // fit, so a run is compared with a run in its own face and size only: one of the nearest line
    // above that holds one, however many lines of other sizes stand between them.
    for (std::size_t a = 0; a < found.size(); ++a) {
      const TExpectedRun& run = Runs[found[a].first];
      // The size of found stands for no line above yet.
      std::size_t above = found.size();
      for (std::size_t b = 0; b < found.size(); ++b) {
        const TExpectedRun& other = Runs[found[b].first];
        // Runs above FlowTop do not serve as the reference. An equal ascent in the same face file
        // means an equal size, and the two can be compared exactly because the script computes
        // them in the same way. Among several candidates the lowest one wins.
        if (other.Box.Page == run.Box.Page && other.Box.Top < run.Box.Top && other.Box.Top >= Rules.FlowTop &&
            other.Face == run.Face && other.Ascent == run.Ascent &&
            (above == found.size() || other.Box.Top >= Runs[found[above].first].Box.Top))
          above = b;
      }
      if (above == found.size()) continue;
      const TExpectedRun& prev = Runs[found[above].first];
      // Two rows of the invoice in the same face, with tops at 38 mm and 44 mm, should have
      // baselines 6 mm apart wherever the reader puts the first of them.
      const double step = baselines[a] - baselines[above], expected = run.Baseline - prev.Baseline;
      // Written as a negation so that a missing baseline is a fault: with NaN the comparison is
      // false, and the test for a larger difference would let it pass.
      if (!(std::abs(step - expected) <= Rules.Top)) {
        char s[160];
        std::snprintf(s, sizeof s, "\" baseline %.2f mm below that of \"", step);
        faults.push_back("\"" + run.Text + s + prev.Text + "\", expected " + std::to_string(expected) + " mm");
        faulty[found[a].first] = true;
      }
    }
  }
  for (std::size_t a = 0; a < found.size(); ++a)
    for (std::size_t b = a + 1; b < found.size(); ++b) {
      const TExpectedRun& ra = Runs[found[a].first];
      const TExpectedRun& rb = Runs[found[b].first];
      // Found boxes must share more than 0.2 mm in both directions, which leaves room for
      // rounding. Runs whose expected boxes overlap at all are excused, since the report itself
      // sets them that way.
      if (Overlap(found[a].second, found[b].second, 0.1) && !Overlap(ra.Box, rb.Box, 0)) {
        faults.push_back("\"" + ra.Text + "\" at " + Show(found[a].second) + " overlaps \"" + rb.Text +
                         "\" at " + Show(found[b].second));
        faulty[found[a].first] = faulty[found[b].first] = true;
      }
    }
  // One flag for each of Runs, in their order, for a caller that wants to know which runs failed
  // and not just the messages.
  if (Faulty != nullptr) *Faulty = std::move(faulty);
  return faults;
}

std::string Describe(const std::vector<std::string>& Faults) {
  std::string out;
  for (const std::string& f : Faults) out += "  " + f + "\n";
  return out;
}

}  // namespace velto::test
