// The PDF writer: one PDF 1.2 file per job, with the standard Type 1 fonts, a two-level page tree
// and a cross-reference table.
//
// The file is written once, front to back, line by line, straight into the job file; nothing is
// sought back and no page is held in memory. Whatever is known only later gets its object number
// early and is written later as an object of its own: the length of each content stream (after
// the stream), the page-tree nodes, the page-tree root and the fonts (at the end of the job). The
// byte offset of every object is counted while writing, so the cross-reference table never asks
// the file for its position.
//
// Objects 1, 2 and 3 are the catalog, the information dictionary and the page-tree root; every
// other number is handed out from 4 upward in the order it is asked for: for each page its node
// (every tenth page opens one), the page P, its content stream P + 1, the stream's length P + 2,
// its procedure set P + 3, its resources P + 4, then each font first used on the page.
//
// A run whose text goes beyond the standard fonts' Windows-1252 characters is drawn instead with
// the faces it was measured with, embedded as subsets: each stretch of characters that one face
// draws (the run's own face or a fallback face) is shown with that face's Type 0 font, its glyphs
// named by two-byte CIDs. An embedded font is one face for the whole job: its objects (the Type 0
// font, its CIDFont, font descriptor, font program, ToUnicode CMap and, for TrueType outlines,
// its CIDToGIDMap) are numbered when the face is first used and written at the end of the job,
// after the standard fonts; until then only the glyphs it showed are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/velto_filter.h"
#include "formats/pdf/counting_sink.h"
#include "formats/pdf/xref_table.h"
#include "platform/classlib/font_metrics.h"
#include "platform/classlib/font_subset.h"
#include <velto/format_descriptor.h>
#include <velto/pdf_options.h>

namespace velto {

class TPDFFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      "pdf",
      "Adobe PDF File",
      "Adobe PDF File",
      "PDF",
      PDFOptionFields,
      []() -> TVeltoFilterOptions& { return PDFFilterOptions(); },
      false,
      "the PDF has no pages, as no page of the recording holds text; some "
      "readers refuse such a file"};

  explicit TPDFFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  // The standard font for a host font: of the generic family of the face the run was measured in
  // (Courier for monospace, Times for serif, Helvetica for sans-serif), in its bold and italic.
  static std::string FontFamily(const TFont& Font);
  // The standard font of a generic family in a style: Helvetica, Times-Roman or Courier, their
  // -Bold, and their italic (Times-Italic) or oblique (Helvetica-Oblique, Courier-Oblique) faces.
  static std::string_view StandardFont(TGenericFamily Generic, bool Bold, bool Italic);
  // The operands of "rg" for a colour (system colours resolved): red, green, blue, each c / 255 with
  // three decimals, rounded, and a point whatever the locale. 128 gives 0.502.
  static std::string ColorToPDF(TColor Color);
  // The number of characters of S equal to C; 0 when C is not one character long.
  static std::int32_t CountChar(std::string_view S, std::string_view C);
  // How a literal string shows the line breaks of its text.
  enum class TLineBreak {
    // A line break ends the string, shows it and moves to the next line (") Tj T* ("): a CR, an LF
    // or a CR LF, which is one break. Text runs.
    ShowNextLine,
    // CR and LF kept as the escapes \r and \n, so they cannot end the string. Information texts.
    Escape,
  };
  // Appends Text as the inside of a literal string: "\", "(" and ")" escaped with a backslash, CR
  // and LF by Breaks; every other byte as it is.
  static void AppendLiteral(std::string& Out, std::string_view Text, TLineBreak Breaks);
  // Appends Text (Windows-1252) as a string of the document information: a text of ASCII only as
  // a literal string ("(" and ")" around the escaped text, TLineBreak::Escape), any other as a
  // hexadecimal string of its UTF-16BE with the byte-order mark (<FEFF...>), which readers show
  // as the characters, where the bytes of a literal string would be read as PDFDocEncoding.
  static void AppendInfoString(std::string& Out, std::string_view Text);
  // One glyph of an embedded font: its CID, its advance in thousandths of an em and the characters
  // it stands for (UTF-8; empty for the missing glyph).
  struct TCidGlyph {
    std::uint16_t Cid = 0;
    std::int32_t Width = 0;
    std::string Text;
  };
  // The ToUnicode CMap of an embedded font: each glyph with characters mapped from its CID to their
  // UTF-16BE (a character beyond U+FFFF as its surrogate pair). Glyphs in CID order.
  static std::string ToUnicodeCMap(std::span<const TCidGlyph> Glyphs);
  // The /W array of an embedded font, glyphs in CID order: each stretch of consecutive CIDs as its
  // first CID and the list of their widths, "[ 1 [ 556 278 ] 7 [ 600 ] ]".
  static std::string WidthsArray(std::span<const TCidGlyph> Glyphs);
  // The six capital letters that tag the name of a subset, from its name and its glyphs.
  static std::string SubsetTag(std::string_view Name, std::span<const TCidGlyph> Glyphs);
  // Appends UTF-8 Text as a hexadecimal string of its UTF-16BE with the byte-order mark: an
  // information text beyond Windows-1252.
  static void AppendUnicodeInfoString(std::string& Out, std::string_view Text);
  // An in-use entry of the cross-reference table: the ten-digit offset and " 00000 n" (18 bytes).
  // Raises ERangeError naming FileName when the offset does not fit ten digits.
  static std::string CrossRefLine(std::int64_t Offset, std::string_view FileName);

 protected:
  // The line writer: S and CR LF to the job file, through the counting sink.
  void Write(std::string_view S) override;
  // Completes the page object, writes the resources and the content stream: for each run, in
  // drawing order, its background (unless white), its text object, then its underline and
  // strike-out. The band holds the whole page.
  void ProcessBand(TReportBand& Band) override;
  // Sets the page size (in points, at least 1 by 1), opens a node every PagesPerNode pages, writes
  // the head of the page object.
  void StartPage() override;
  // Closes the content stream, writes its length object and the procedure set.
  void FinishPage() override;
  // Creates the file, writes the header and the catalog; pages are replayed as one band each.
  void StartJob() override;
  // Writes fonts, information, page-tree root, nodes, cross-reference table and trailer.
  void FinishJob() override;
  // Drops the sink over the job file, then the file, unclosed: its name keeps what it had.
  void AbandonJob() override;

  // Hands out the next free object number.
  std::int32_t NextObj() { return NextObjNo++; }
  // Begins object ObjNo at the start of the next line: records its offset for the cross-reference
  // table and writes "ObjNo 0 obj". Objects do not nest: each is closed before the next opens.
  void OpenObject(std::int32_t ObjNo);
  // Ends the open object: "endobj".
  void CloseObject();
  // Bytes written to the job file so far: the offset at which the next line begins.
  std::int64_t FilePos() const { return File->Size(); }
  // The font number of the host font's standard font, registering the font on first use.
  std::int32_t FontIndex(const TFont& Font);
  // The file of the face an embedded font shows: FaceFileOf. Called once per face and job.
  virtual TFaceFile EmbeddedFaceFile(const TFontMetrics& Metrics) const;

  // One intermediate page-tree node: its object number and where its pages start in PageKids.
  struct TPageNode {
    std::int32_t ObjNo;
    std::size_t FirstKid;
  };

  static constexpr std::int32_t CatalogObj = 1;
  static constexpr std::int32_t InfoObj = 2;
  static constexpr std::int32_t PageTreeObj = 3;
  static constexpr std::int32_t FirstFreeObj = 4;

  std::vector<std::string> FontNames;     // standard font names in order of first use: /F0, /F1...
  std::vector<std::int32_t> FontObjects;  // object number of each font, parallel to FontNames
  TXRefTable XRefEntries;                 // one record per object written
  std::int32_t NextObjNo = FirstFreeObj;
  std::int32_t ContentsObj = 0;  // current page's content stream
  std::int32_t ProcSetObj = 0;   // current page's procedure set
  std::int32_t PagesPerNode = 10;
  std::int32_t LengthObj = 0;          // current page's stream-length object
  std::vector<TPageNode> PageNodes;    // in order of creation
  std::vector<std::int32_t> PageKids;  // the object number of every page, in page order
  std::int32_t PageCount = 0;
  std::int64_t StreamStart = 0;  // offset of the line after "stream"
  std::int32_t PageHeightPt = 0;
  std::int32_t PageWidthPt = 0;
  std::int64_t XRefPos = 0;    // offset of the line "xref"
  std::int64_t XRefCount = 0;  // records in the cross-reference table as written

 private:
  // The catalog, object 1.
  void WriteCatalog();
  // The font object of font FontNo: its standard Type 1 font in WinAnsiEncoding.
  void WriteFontObject(std::size_t FontNo);
  // The document information dictionary, object 2.
  void WriteInfo();
  // The root of the page tree, object 3: its nodes and the page count.
  void WritePageTreeRoot();
  // Intermediate page-tree node NodeNo: its pages, under the root.
  void WritePageNode(std::size_t NodeNo);
  // The cross-reference table, in object-number order; sets XRefPos and XRefCount.
  void WriteCrossRef();
  // The trailer, the table's offset and "%%EOF", which ends the file with no line end.
  void WriteTrailer();
  // A page's resources: every font of the job so far and the page's procedure set.
  void WriteResources(std::int32_t ObjNo);
  // The length object of the current page's content stream.
  void WriteStreamLength(std::int64_t Length);
  // The procedure set of the current page.
  void WriteProcSet();

  // A font of the current page: its standard font's number (-1 until a run of Windows-1252 text
  // uses it), the metrics it was measured with and those of the face that stands in for its
  // standard font, and its entry in JobFonts.
  struct TPageFont {
    const TFont* Font;
    std::int32_t Number;
    const TFontMetrics* Metrics;
    const TFontMetrics* Shown;
    std::size_t Job;
  };

  // An embedded face: what it says of itself, the numbers of its objects and the glyphs used.
  struct TEmbeddedFont {
    TFaceFile Face;
    TFaceDescription Description;
    TGenericFamily Generic = TGenericFamily::SansSerif;
    std::int32_t FontObj = 0, DescendantObj = 0, DescriptorObj = 0, ProgramObj = 0, ToUnicodeObj = 0;
    std::int32_t CidToGidObj = 0;       // TrueType outlines only
    std::vector<std::uint32_t> Glyphs;  // glyph indexes in the face, parallel to Cids
    std::vector<TCidGlyph> Cids;
    std::unordered_map<std::uint32_t, std::uint16_t> CidOfGlyph;  // index in Glyphs of each glyph
  };
  // A stretch of a run's line that one embedded face draws: the font's number, its CIDs, the
  // width in thousandths of an em, and whether the face lacks the run's slant or weight.
  struct TPiece {
    std::size_t FontNo;
    std::vector<std::uint16_t> Cids;
    std::int64_t Width = 0;
    bool Slant = false;
    bool Embolden = false;
  };
  // The lines of a run beyond Windows-1252, as its pieces.
  using TShownLine = std::vector<TPiece>;
  // Splits a run's Unicode text into lines and pieces, registering each face and glyph.
  std::vector<TShownLine> ShownLines(const TReportItem& Item, const TPageFont& Font);
  // The embedded font of the face of Metrics, registered and numbered on first use.
  std::size_t EmbeddedFontOf(const TFontMetrics& Metrics);
  // The CID of a glyph of embedded font FontNo, registering it with its advance and characters.
  std::uint16_t CidOf(std::size_t FontNo, const TGlyphInfo& Glyph, char32_t CodePoint);
  // The width of a shown line in micrometres at the run's size.
  static std::int64_t LineMicrons(const TShownLine& Line, const TFont& Font);
  // The text object of a run beyond Windows-1252: each line at X points, the first baseline at
  // Baseline points from the page's foot, each piece in its embedded font.
  void WriteUnicodeTextObject(const TReportItem& Item, const std::vector<TShownLine>& Lines, std::int64_t X,
                              std::int64_t Baseline);
  // The objects of embedded font FontNo: Type 0 font, CIDFont, descriptor, program, ToUnicode and
  // CIDToGIDMap.
  void WriteEmbeddedFont(std::size_t FontNo, const TFontSubset& Subset);
  // A stream object of the given bytes, with Extra entries in its dictionary.
  void WriteStreamObject(std::int32_t ObjNo, std::string_view Extra, std::string_view Bytes);

  // What the content stream shows of one run: its background, its text object, its rules. The
  // first line's baseline stands the face's ascent below the run's top, as in the captured box.
  void WriteRun(const TReportItem& Item, const TPageFont& Font, const std::vector<TShownLine>& Lines);
  // The text object of one run, starting at X points, its first line's baseline at Baseline points
  // from the page's foot.
  void WriteTextObject(const TReportItem& Item, std::int32_t FontNo, std::int64_t X, std::int64_t Baseline);
  // A filled rectangle of the run's background colour over the measured box of a run of one line,
  // widened to the line as set (TextLeft to TextRight, micrometres) where that reaches out of the
  // box.
  void WriteBackground(const TReportItem& Item, std::int64_t TextLeft, std::int64_t TextRight);
  // The background of a run of several lines: a box for each line that is not empty, from Left
  // micrometres as wide as the line is set, in one piece.
  void WriteLineBackgrounds(const TReportItem& Item, const TPageFont& Font,
                            const std::vector<TShownLine>& Lines, std::int64_t Left);
  // The underline and strike-out of each line of the run (lines as the text object breaks them),
  // in the text's colour, from Left micrometres, the first line's baseline at Baseline points.
  void WriteRules(const TReportItem& Item, const TPageFont& Font, const std::vector<TShownLine>& Lines,
                  std::int64_t Left, std::int64_t Baseline);
  // How wide line N of a run is set, in micrometres: in its standard font or its embedded faces.
  static std::int64_t LineWidth(std::string_view Text, std::int64_t N, const TPageFont& Font,
                                const std::vector<TShownLine>& Lines);
  // How wide a reader sets Text (one line, without its line break) in the run's standard font,
  // in micrometres.
  static std::int64_t ShownMicrons(std::string_view Text, const TPageFont& Font);

  // The entry in PageFonts of a font of the current page, remembered by address: a run's font
  // stays alive and unchanged until its page ends.
  // Standard: the run shows Windows-1252 text in the font's standard font, registered if new.
  std::size_t PageFontOf(const TFont& Font, bool Standard);

  std::optional<TCountingSink> File;              // the job file, counted; from StartJob to FinishJob
  std::string Line;                               // the line being built, reused
  std::vector<std::size_t> RunFonts;              // each run's entry in PageFonts
  std::vector<std::vector<TShownLine>> RunLines;  // each run's pieces, for runs beyond Windows-1252
  std::vector<TEmbeddedFont> EmbeddedFonts;       // of the job, in order of first use: /E0, /E1...
  std::unordered_map<const TFontFace*, std::size_t> EmbeddedFontOfFace;
  std::vector<TPageFont> PageFonts;  // the fonts of the current page met so far
  // The fonts of the job met so far, by value, with what PageFontOf found for them: a report
  // draws the same few fonts on every page, and three metrics lookups for each on every page cost
  // about a millisecond of the 1,000-page ledger's 28 (27.1-28.1 ms with this, 27.8-29.2 without).
  struct TJobFont {
    TFont Font;
    TPageFont Found;
  };
  std::vector<TJobFont> JobFonts;
};

}  // namespace velto
