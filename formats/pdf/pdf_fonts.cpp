/*
 * Maps the report's fonts to PDF fonts in two phases. While pages are written, fonts, object
 * numbers and CIDs are handed out on first use; at the end of the job the font objects behind
 * those numbers are written. PageFontOf ties a run's font to a standard Type 1 font, while
 * PiecesOf cuts a run by the faces that hold its glyphs and has CidOf record each glyph used.
 * WriteFontObjects has to follow the last run, because it cuts each embedded face down to the
 * glyphs recorded by then. The lists of an embedded font are matched by position, so they must
 * grow together and keep their order.
 */
#include "formats/pdf/pdf_fonts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/text_encoding.h"
#include "core/text_helpers.h"
#include "formats/pdf/pdf_syntax.h"
#include "formats/pdf/text_lines.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/number_format.h"
#include <velto/exceptions.h>

namespace velto {

namespace {
// The exact length of a point; MicronsToPoints keeps its rounded inches per millimetre.
constexpr double MicronsPerPoint = 25400.0 / 72;

// The face that stands in for a standard font's family on this machine, as a reader stands one in
// for it: the same widths as the standard font (URW's Nimbus faces, or Liberation's, through
// fontconfig).
std::string_view StandInFace(TGenericFamily Generic) {
  switch (Generic) {
    case TGenericFamily::Serif:
      return "Times";
    case TGenericFamily::Monospace:
      return "Courier";
    default:
      return "Helvetica";
  }
}

// Thousandths of an em, rounded, of an advance in ems.
std::int32_t Thousandths(double Ems) { return static_cast<std::int32_t>(std::lround(Ems * 1000)); }
}  // namespace

// --- Syntax of the embedded fonts' objects -------------------------------------------------------

std::string ToUnicodeCMap(std::span<const TCidGlyph> Glyphs) {
  // The codes are two bytes wide, matching the Identity-H encoding in WriteType0Font. A reader
  // uses this table to get text back from CIDs, for searching and copying.
  std::string s =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  // Glyphs without text, such as the missing glyph, are filtered out first, so that the count
  // stated for each block equals the number of entries in it.
  std::vector<const TCidGlyph*> mapped;
  for (const TCidGlyph& g : Glyphs)
    if (!g.Text.empty()) mapped.push_back(&g);
  // At most a hundred entries to a block.
  for (std::size_t first = 0; first < mapped.size(); first += 100) {
    // For 250 mapped glyphs the blocks hold 100, 100 and 50 entries; with none mapped no block is
    // written.
    const std::size_t count = std::min<std::size_t>(100, mapped.size() - first);
    AppendInt(s, static_cast<std::int64_t>(count));
    s += " beginbfchar\n";
    for (std::size_t i = first; i < first + count; ++i) {
      s += '<';
      AppendHex4(s, mapped[i]->Cid);
      s += "> <";
      AppendUtf16Hex(s, mapped[i]->Text);
      s += ">\n";
    }
    s += "endbfchar\n";
  }
  s += "endcmap\n"
       "CMapName currentdict /CMap defineresource pop\n"
       "end\n"
       "end\n";
  return s;
}

// Builds the /W array, opening a new group wherever a CID does not follow the one before it. CIDs
// 1, 2 and 5 with widths 500, 600 and 250 give "[ 1 [ 500 600 ] 5 [ 250 ] ]", and no glyphs give
// "[ ]". The glyphs should come in ascending CID order, or consecutive CIDs end up in separate
// groups.
std::string WidthsArray(std::span<const TCidGlyph> Glyphs) {
  std::string s = "[";
  for (std::size_t i = 0; i < Glyphs.size(); ++i) {
    if (i == 0 || Glyphs[i].Cid != Glyphs[i - 1].Cid + 1) {
      if (i) s += " ]";
      s += ' ';
      AppendInt(s, Glyphs[i].Cid);
      s += " [";
    }
    s += ' ';
    AppendInt(s, Glyphs[i].Width);
  }
  if (!Glyphs.empty()) s += " ]";
  s += " ]";
  return s;
}

// The six capital letters that precede a subset font's name. They depend only on the name and the
// CIDs in the order given, so the same input yields the same tag in any run.
std::string SubsetTag(std::string_view Name, std::span<const TCidGlyph> Glyphs) {
  // FNV-1a over the name and the CIDs.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&h](unsigned char B) {
    h ^= B;
    h *= 0x100000001b3ULL;
  };
  for (unsigned char c : Name) mix(c);
  for (const TCidGlyph& g : Glyphs) {
    mix(static_cast<unsigned char>(g.Cid >> 8));
    mix(static_cast<unsigned char>(g.Cid));
  }
  std::string tag(6, 'A');
  for (char& c : tag) {
    // Takes the hash apart as base-26 digits, lowest first, one letter for each.
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

// --- Widths as a reader sets them ----------------------------------------------------------------

std::int64_t StandardLineMicrons(std::string_view Text, const TPageFont& Font) {
  // The text holds one Windows-1252 byte per character, read as unsigned so that bytes above 127
  // index the table correctly. Rounding happens once, on the total: 10 ems at 12 points are 42333
  // microns.
  double ems = 0;
  for (unsigned char c : Text) ems += Font.StandIn->NaturalAdvance[c];
  return std::llround(ems * Font.Font->Size * MicronsPerPoint);
}

// Adds up the same whole thousandths that WidthsArray writes, so the result is the width a reader
// arrives at. A line of 5000 thousandths at 12 points is 21167 microns.
std::int64_t PieceLineMicrons(const TPieceLine& Line, const TFont& Font) {
  std::int64_t thousandths = 0;
  for (const TPiece& p : Line) thousandths += p.Width;
  return std::llround(static_cast<double>(thousandths) * Font.Size * MicronsPerPoint / 1000);
}

// --- The fonts of a job --------------------------------------------------------------------------

TPDFFonts::TPDFFonts(TPDFObjectWriter& Objects, TFaceFileLookup LookUp)
    : Objects(Objects), LookUpFaceFile(std::move(LookUp)) {}

std::string_view TPDFFonts::StandardFont(TGenericFamily Generic, bool Bold, bool Italic) {
  // By family, then plain, bold, italic, bold italic.
  static constexpr std::string_view names[3][4] = {
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
  };
  // The enumerator's value picks the row, so the rows must stay in the order of TGenericFamily,
  // and a new family needs a row of its own. Bold italic is column 1 + 2 = 3.
  return names[static_cast<int>(Generic)][(Bold ? 1 : 0) + (Italic ? 2 : 0)];
}

std::string TPDFFonts::FontFamily(const TFont& Font) {
  const TFontMetrics& metrics = GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  return std::string(StandardFont(metrics.Generic, Font.Bold(), Font.Italic()));
}

// Only the page's list is emptied. The entries point at the fonts of that page's runs, while the
// job's lists keep their numbers for the pages to come.
void TPDFFonts::StartPage() { PageFonts.clear(); }

// Returns the n of the resource name /Fn. Different typefaces that map to the same standard font
// share one number and one object. The object number is reserved here, so that pages can refer to
// the font before WriteStandardFont writes it.
std::int32_t TPDFFonts::FontIndex(const TFont& Font) {
  const std::string name = FontFamily(Font);
  for (std::size_t i = 0; i < FontNames.size(); ++i)
    if (SameText(FontNames[i], name)) return static_cast<std::int32_t>(i);
  FontNames.push_back(name);
  FontObjects.push_back(Objects.NewObject());
  return static_cast<std::int32_t>(FontNames.size() - 1);
}

// Returns the font's position in PageFonts, searching by address, then by value, then among the
// fonts of earlier pages, and only then looking up metrics. With Standard false a new entry keeps
// the number -1, and no standard font object is reserved for it.
std::size_t TPDFFonts::PageFontOf(const TFont& Font, bool Standard) {
  // The standard font is registered when a run first shows Windows-1252 text in it.
  auto found = [&](std::size_t i) {
    TPageFont& f = PageFonts[i];
    // The number goes into the job's copy as well, so that a later page taking over that copy does
    // not have to look it up again.
    if (Standard && f.Number < 0) f.Number = JobFonts[f.Job].Found.Number = FontIndex(Font);
    return i;
  };
  for (std::size_t i = 0; i < PageFonts.size(); ++i)
    if (PageFonts[i].Font == &Font) return found(i);
  // The same font in another object: an engine may pass a copy with each run.
  for (std::size_t i = 0; i < PageFonts.size(); ++i)
    if (*PageFonts[i].Font == Font) return found(i);
  for (const TJobFont& f : JobFonts)
    if (f.Font == Font) {
      PageFonts.push_back(f.Found);
      // The job's copy still points at the font object of the run that first used it, perhaps on
      // an earlier page, so the pointer is replaced at once.
      PageFonts.back().Font = &Font;
      return found(PageFonts.size() - 1);
    }
  const TFontMetrics& metrics = GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  const TFontMetrics& standIn =
      GetFontMetrics(StandInFace(metrics.Generic), Font.Size, Font.Bold(), Font.Italic());
  // JobFonts.size() is the position the entry pushed on the next line will have, so these two
  // pushes must stay together and in this order.
  PageFonts.push_back({&Font, Standard ? FontIndex(Font) : -1, &metrics, &standIn, JobFonts.size()});
  JobFonts.push_back({Font, PageFonts.back()});
  return PageFonts.size() - 1;
}

// One embedded font serves a face at whatever sizes it is used. The position returned is the n of
// the resource name /En.
std::size_t TPDFFonts::EmbeddedFontOf(const TFontMetrics& Metrics) {
  const auto it = EmbeddedFontOfFace.find(Metrics.Face);
  if (it != EmbeddedFontOfFace.end()) return it->second;
  TEmbeddedFont font;
  font.Face = LookUpFaceFile(Metrics);
  // A face that cannot be read fails the export here, before its runs are written; the job is
  // abandoned, and the name of its file keeps what it had.
  font.Description = DescribeFace(font.Face);
  font.Generic = Metrics.Generic;
  // Numbers are taken only after the face has been read, so a face that fails leaves neither
  // reserved numbers nor an entry behind. The objects themselves are written by WriteEmbeddedFont
  // at the end of the job.
  font.FontObj = Objects.NewObject();
  font.DescendantObj = Objects.NewObject();
  font.DescriptorObj = Objects.NewObject();
  font.ProgramObj = Objects.NewObject();
  font.ToUnicodeObj = Objects.NewObject();
  if (font.Description.Outlines == TOutlineKind::TrueType) font.CidToGidObj = Objects.NewObject();
  EmbeddedFonts.push_back(std::move(font));
  EmbeddedFontOfFace.emplace(Metrics.Face, EmbeddedFonts.size() - 1);
  return EmbeddedFonts.size() - 1;
}

// Gives a glyph its CID on first use and returns the same one afterwards. When two characters
// share a glyph, the text recorded for it is that of the first one seen.
std::uint16_t TPDFFonts::CidOf(std::size_t FontNo, const TGlyphInfo& Glyph, char32_t CodePoint) {
  TEmbeddedFont& font = EmbeddedFonts[FontNo];
  const auto it = font.CidOfGlyph.find(Glyph.Index);
  if (it != font.CidOfGlyph.end()) return font.Cids[it->second].Cid;
  // TrueType glyphs are numbered from 1 in order of first use and found through the CIDToGIDMap;
  // CFF glyphs keep the CID of the face (a name-keyed CFF its glyph index), which the subset keeps.
  std::uint16_t cid = 0;
  // Glyph 0, the missing glyph, keeps CID 0 but still takes a place in Cids. If it is used first,
  // the next TrueType glyph gets CID 2 and CID 1 stays unused.
  if (Glyph.Index != 0) {
    if (font.Description.Outlines == TOutlineKind::TrueType) {
      // CIDs are two bytes wide; with 65534 entries present the next glyph still gets 65535, the
      // last that fits.
      if (font.Cids.size() >= 0xFFFF)
        throw Exception("Too many glyphs of font face " + font.Face.PostScriptName +
                        " for one PDF font: " + Objects.FileName());
      cid = static_cast<std::uint16_t>(font.Cids.size() + 1);
    } else if (font.Description.CidKeyed) {
      cid = Glyph.Index < font.Description.Cids.size() ? font.Description.Cids[Glyph.Index] : 0;
    } else {
      cid = static_cast<std::uint16_t>(std::min<std::uint32_t>(Glyph.Index, 0xFFFF));
    }
  }
  TCidGlyph entry;
  entry.Cid = cid;
  entry.Width = Thousandths(Glyph.NaturalAdvance);
  if (Glyph.Index != 0) AppendUtf8(entry.Text, CodePoint);
  // Records the position the glyph is about to take in both Glyphs and Cids. The map leads to a
  // position, not to a CID.
  font.CidOfGlyph.emplace(Glyph.Index, font.Cids.size());
  font.Glyphs.push_back(Glyph.Index);
  font.Cids.push_back(std::move(entry));
  return cid;
}

// Returns one entry per text line, each split into pieces of a single embedded font. Latin text
// with a Greek word in the middle that comes from another face gives three pieces. As a side
// effect it registers the faces and glyphs it meets, which the subsets are later made from.
TRunPieces TPDFFonts::PiecesOf(const TReportItem& Item, const TPageFont& Font) {
  TRunPieces lines;
  const bool italic = Item.Font->Italic(), bold = Item.Font->Bold();
  // A run of Windows-1252 text has no Unicode form of its own: it is drawn so when every font is
  // embedded.
  const std::string cp1252Text = Item.Unicode.empty() ? Cp1252ToUtf8(Item.Text) : std::string();
  // This is only a view, so the converted string above has to live as long as the loop below.
  const std::string_view text = Item.Unicode.empty() ? cp1252Text : Item.Unicode;
  ForEachTextLine(text, [&](std::string_view Text, std::int64_t, bool) {
    TPieceLine& line = lines.emplace_back();
    for (char32_t c : VisualOrder(Text)) {
      const TGlyphInfo& glyph = GlyphOf(*Font.Metrics, c);
      // The glyph's own metrics are asked, not the run's, since the glyph may come from another
      // face.
      const std::size_t fontNo = EmbeddedFontOf(*glyph.Metrics);
      if (line.empty() || line.back().FontNo != fontNo) {
        const TEmbeddedFont& font = EmbeddedFonts[fontNo];
        TPiece piece;
        piece.FontNo = fontNo;
        // Slant and emboldening are asked for only when the run wants a style its face does not
        // have, so a face already italic is not slanted twice.
        piece.Slant = italic && !font.Face.Italic && !font.Description.Italic;
        piece.Embolden = bold && !font.Face.Bold;
        line.push_back(std::move(piece));
      }
      TPiece& piece = line.back();
      const std::uint16_t cid = CidOf(fontNo, glyph, c);
      piece.Cids.push_back(cid);
      // The width is found through the glyph's position, as a CID is no index into Cids. Adding
      // the rounded widths stored there keeps the piece in step with /W.
      piece.Width += EmbeddedFonts[fontNo].Cids[EmbeddedFonts[fontNo].CidOfGlyph[glyph.Index]].Width;
    }
  });
  return lines;
}

// Lists the fonts of the whole job so far, for example "/Font << /F0 9 0 R /E0 12 0 R >>".
// Standard and embedded fonts are counted separately, hence the two prefixes. Empty when no font
// has been used yet.
std::string TPDFFonts::FontDictionary() const {
  if (FontObjects.empty() && EmbeddedFonts.empty()) return {};
  std::string s = "/Font << ";
  for (std::size_t n = 0; n < FontObjects.size(); ++n) {
    s += "/F";
    AppendInt(s, static_cast<std::int64_t>(n));
    s += ' ';
    AppendRef(s, FontObjects[n]);
    s += ' ';
  }
  for (std::size_t n = 0; n < EmbeddedFonts.size(); ++n) {
    s += "/E";
    AppendInt(s, static_cast<std::int64_t>(n));
    s += ' ';
    AppendRef(s, EmbeddedFonts[n].FontObj);
    s += ' ';
  }
  s += ">>";
  return s;
}

// --- The font objects ----------------------------------------------------------------------------

void TPDFFonts::WriteFontObjects() {
  for (std::size_t n = 0; n < FontNames.size(); ++n) WriteStandardFont(n);
  std::vector<TFontSubset> subsets;
  // font.Glyphs is in order of first use, and the subset's NewGlyphs is read back by the same
  // positions in WriteCIDToGIDMap. All subsets are held in memory until they are written.
  for (const TEmbeddedFont& font : EmbeddedFonts) subsets.push_back(SubsetFace(font.Face, font.Glyphs));
  for (std::size_t n = 0; n < EmbeddedFonts.size(); ++n) WriteEmbeddedFont(n, subsets[n]);
}

// No widths are written, as readers know those of the standard fonts. WinAnsiEncoding is
// Windows-1252, so the bytes of a run can serve as its codes.
void TPDFFonts::WriteStandardFont(std::size_t FontNo) {
  Objects.OpenObject(FontObjects[FontNo]);
  Objects.WriteLine("<< /Type /Font ");
  Objects.WriteLine("/Subtype /Type1 ");
  Objects.WriteLine("/Name /F" + IntToStr(static_cast<std::int64_t>(FontNo)) + " ");
  Objects.WriteLine("/BaseFont /" + FontNames[FontNo] + " ");
  Objects.WriteLine("/Encoding /WinAnsiEncoding >>");
  Objects.CloseObject();
}

void TPDFFonts::WriteEmbeddedFont(std::size_t FontNo, const TFontSubset& Subset) {
  const TEmbeddedFont& font = EmbeddedFonts[FontNo];
  TEmbedding e{font, Subset, {}, {}};
  // The glyphs in CID order, for the widths and the CMap.
  std::vector<std::size_t> order(font.Cids.size());
  // Positions are sorted rather than the entries, because font.Cids must keep matching font.Glyphs
  // and the subset's glyph numbers.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t A, std::size_t B) { return font.Cids[A].Cid < font.Cids[B].Cid; });
  e.Glyphs.reserve(order.size());
  for (std::size_t i : order) e.Glyphs.push_back(font.Cids[i]);

  std::string name = font.Face.PostScriptName;
  // A name is written as it is; characters that would end it are left out.
  std::erase_if(name, [](char c) {
    // "Sans (Bold)" becomes "SansBold". Bytes beyond ASCII go too, whether char is signed or not.
    return c <= ' ' || c > '~' || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos;
  });
  if (name.empty()) name = "Embedded" + IntToStr(static_cast<std::int64_t>(FontNo));
  // The Type 0 font, its CID font and the descriptor all use this one string, so that their names
  // agree.
  e.BaseFont = "/" + SubsetTag(name, e.Glyphs) + "+" + name;

  WriteType0Font(e);
  WriteCIDFont(e);
  WriteFontDescriptor(e);
  WriteFontProgram(e);
  Objects.WriteStreamObject(font.ToUnicodeObj, "", ToUnicodeCMap(e.Glyphs));
  if (font.Description.Outlines == TOutlineKind::TrueType) WriteCIDToGIDMap(e);
}

// With Identity-H each two-byte code in a content stream is the CID itself, so the CIDs collected
// in a piece need no further encoding.
void TPDFFonts::WriteType0Font(const TEmbedding& E) {
  Objects.OpenObject(E.Font.FontObj);
  Objects.WriteLine("<< /Type /Font /Subtype /Type0 ");
  Objects.WriteLine("/BaseFont " + E.BaseFont + " ");
  Objects.WriteLine("/Encoding /Identity-H ");
  Objects.WriteLine(RefLine("/DescendantFonts [ ", E.Font.DescendantObj, " ] "));
  Objects.WriteLine(RefLine("/ToUnicode ", E.Font.ToUnicodeObj, " >>"));
  Objects.CloseObject();
}

void TPDFFonts::WriteCIDFont(const TEmbedding& E) {
  const TFaceDescription& d = E.Font.Description;
  const bool trueType = d.Outlines == TOutlineKind::TrueType;
  // A TrueType subset and a name-keyed CFF have no character collection of their own.
  const bool identity = trueType || !d.CidKeyed;
  Objects.OpenObject(E.Font.DescendantObj);
  Objects.WriteLine(trueType ? "<< /Type /Font /Subtype /CIDFontType2 "
                             : "<< /Type /Font /Subtype /CIDFontType0 ");
  Objects.WriteLine("/BaseFont " + E.BaseFont + " ");
  std::string line = "/CIDSystemInfo << /Registry (";
  line += identity ? "Adobe" : d.Registry;
  line += ") /Ordering (";
  line += identity ? "Identity" : d.Ordering;
  line += ") /Supplement ";
  AppendInt(line, identity ? 0 : d.Supplement);
  line += " >> ";
  Objects.WriteLine(line);
  Objects.WriteLine(RefLine("/FontDescriptor ", E.Font.DescriptorObj, " "));
  // There is no /DW entry, so a reader takes 1000 for a CID not listed here. Every glyph recorded
  // by CidOf is listed.
  Objects.WriteLine("/W " + WidthsArray(E.Glyphs) + " ");
  if (trueType) Objects.WriteLine(RefLine("/CIDToGIDMap ", E.Font.CidToGidObj, " "));
  Objects.WriteLine(">>");
  Objects.CloseObject();
}

void TPDFFonts::WriteFontDescriptor(const TEmbedding& E) {
  const TFaceDescription& d = E.Font.Description;
  // Converts font units to thousandths of an em: 1536 units in a face of 2048 per em become 750.
  auto scaled = [&](int Units) {
    return static_cast<std::int64_t>(std::lround(Units * 1000.0 / d.UnitsPerEm));
  };
  std::int64_t flags = 4;  // symbolic: glyphs beyond the standard Latin set
  // The flags are bits of one number: an italic serif face gets 4 + 2 + 64 = 70.
  if (d.FixedPitch) flags |= 1;
  if (E.Font.Generic == TGenericFamily::Serif) flags |= 2;
  if (d.Italic || d.ItalicAngle != 0) flags |= 64;
  Objects.OpenObject(E.Font.DescriptorObj);
  Objects.WriteLine("<< /Type /FontDescriptor ");
  Objects.WriteLine("/FontName " + E.BaseFont + " ");
  std::string line = "/Flags ";
  AppendInt(line, flags);
  line += " /FontBBox [ ";
  for (int v : {d.XMin, d.YMin, d.XMax, d.YMax}) {
    AppendInt(line, scaled(v));
    line += ' ';
  }
  line += "] ";
  Objects.WriteLine(line);
  line = "/ItalicAngle ";
  AppendHundredths(line, d.ItalicAngle);
  line += " /Ascent ";
  AppendInt(line, scaled(d.Ascent));
  line += " /Descent ";
  AppendInt(line, scaled(d.Descent));
  line += " /CapHeight ";
  AppendInt(line, scaled(d.CapHeight));
  // No face states its stems; they grow with its weight.
  line += " /StemV ";
  // Maps weights 50 to 950 onto 10 to 230 in whole numbers: weight 400 gives 10 + 85 = 95, and 700
  // gives 168. The clamp holds weights outside that range to its ends.
  AppendInt(line, 10 + 220 * (std::clamp(d.WeightClass, 50, 950) - 50) / 900);
  line += ' ';
  Objects.WriteLine(line);
  Objects.WriteLine(RefLine(d.Outlines == TOutlineKind::TrueType ? "/FontFile2 " : "/FontFile3 ",
                            E.Font.ProgramObj, " >>"));
  Objects.CloseObject();
}

void TPDFFonts::WriteFontProgram(const TEmbedding& E) {
  std::string extra;
  if (E.Font.Description.Outlines == TOutlineKind::TrueType) {
    // The size of the font program before any compression, which a TrueType program has to state
    // beside the stream's own length.
    extra = " /Length1 ";
    AppendInt(extra, static_cast<std::int64_t>(E.Subset.Program.size()));
  } else {
    extra = " /Subtype /CIDFontType0C";
  }
  Objects.WriteStreamObject(E.Font.ProgramObj, extra, E.Subset.Program);
}

void TPDFFonts::WriteCIDToGIDMap(const TEmbedding& E) {
  std::uint32_t maxCid = 0;
  for (const TCidGlyph& g : E.Glyphs) maxCid = std::max<std::uint32_t>(maxCid, g.Cid);
  // Two bytes for each CID from 0 to the highest, high byte first. CIDs that were never handed out
  // keep zeros and so lead to glyph 0.
  std::string map(2 * (maxCid + 1), '\0');
  for (std::size_t i = 0; i < E.Font.Cids.size(); ++i) {
    // Position i means the same glyph in Cids and in NewGlyphs. If CID 1 became glyph 300 of the
    // subset, bytes 2 and 3 are 1 and 44.
    const std::uint32_t gid = E.Subset.NewGlyphs[i];
    map[2 * E.Font.Cids[i].Cid] = static_cast<char>(gid >> 8);
    map[2 * E.Font.Cids[i].Cid + 1] = static_cast<char>(gid & 0xFF);
  }
  Objects.WriteStreamObject(E.Font.CidToGidObj, "", map);
}

}  // namespace velto
