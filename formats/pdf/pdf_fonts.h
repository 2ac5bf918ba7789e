// The fonts of one PDF file: the standard Type 1 fonts that a run of Windows-1252 text is shown
// in, and the faces embedded as subsets for the runs beyond it.
//
// A standard font is known on every page as /Fn, n its place in order of first use; its object
// (Type 1, WinAnsiEncoding) embeds nothing. A run whose text goes beyond Windows-1252 (and every
// run, where the file embeds all its fonts) is drawn instead with the faces it was measured with:
// each stretch of characters that one face draws (the run's own face or a fallback face) is shown
// with that face's Type 0 font /En, its glyphs named by two-byte CIDs. An embedded font is one face
// for the whole job: its objects (the Type 0 font, its CIDFont, font descriptor, font program,
// ToUnicode CMap and, for TrueType outlines, its CIDToGIDMap) are numbered when the face is first
// used and written at the end of the job, after the standard fonts; until then only the glyphs it
// showed are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/report_item.h"
#include "formats/pdf/pdf_objects.h"
#include "platform/classlib/font_metrics.h"
#include "platform/classlib/font_subset.h"

namespace velto {

// One glyph of an embedded font: its CID, its advance in thousandths of an em and the characters
// it stands for (UTF-8; empty for the missing glyph).
struct TCidGlyph {
  std::uint16_t Cid = 0;
  std::int32_t Width = 0;
  std::string Text;
};
// The ToUnicode CMap of an embedded font: each glyph with characters mapped from its CID to their
// UTF-16BE (a character beyond U+FFFF as its surrogate pair). Glyphs in CID order.
std::string ToUnicodeCMap(std::span<const TCidGlyph> Glyphs);
// The /W array of an embedded font, glyphs in CID order: each stretch of consecutive CIDs as its
// first CID and the list of their widths, "[ 1 [ 556 278 ] 7 [ 600 ] ]".
std::string WidthsArray(std::span<const TCidGlyph> Glyphs);
// The six capital letters that tag the name of a subset, from its name and its glyphs.
std::string SubsetTag(std::string_view Name, std::span<const TCidGlyph> Glyphs);

// A font of the current page: its standard font's number (-1 until a run of Windows-1252 text
// uses it), the metrics it was measured with and those of the face that stands in for its
// standard font on this machine, and its entry in the job's fonts.
struct TPageFont {
  const TFont* Font;
  std::int32_t Number;
  const TFontMetrics* Metrics;
  const TFontMetrics* StandIn;
  std::size_t Job;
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
// One line of a run beyond Windows-1252, as its pieces.
using TPieceLine = std::vector<TPiece>;
// The lines of a run beyond Windows-1252, as the text object breaks them.
using TRunPieces = std::vector<TPieceLine>;

// How wide a reader sets Text (one line, without its line break) in the run's standard font, in
// micrometres: as the face that stands in for it sets it.
std::int64_t StandardLineMicrons(std::string_view Text, const TPageFont& Font);
// How wide a line of pieces is set at the run's size, in micrometres.
std::int64_t PieceLineMicrons(const TPieceLine& Line, const TFont& Font);

class TPDFFonts {
 public:
  // The file of the face an embedded font shows; called once per face and job.
  using TFaceFileLookup = std::function<TFaceFile(const TFontMetrics&)>;
  // Numbers and writes its objects through Objects, which must outlive it.
  TPDFFonts(TPDFObjectWriter& Objects, TFaceFileLookup LookUp);

  // The standard font for a host font: of the generic family of the face the run was measured in
  // (Courier for monospace, Times for serif, Helvetica for sans-serif), in its bold and italic.
  static std::string FontFamily(const TFont& Font);
  // The standard font of a generic family in a style: Helvetica, Times-Roman or Courier, their
  // -Bold, and their italic (Times-Italic) or oblique (Helvetica-Oblique, Courier-Oblique) faces.
  static std::string_view StandardFont(TGenericFamily Generic, bool Bold, bool Italic);

  // Forgets the fonts of the page before: a run's font stays alive and unchanged until its page
  // ends, so fonts are remembered by address within a page.
  void StartPage();
  // The entry of a font of the current page, found or made. Standard: the run shows Windows-1252
  // text in the font's standard font, registered (and numbered) if new.
  std::size_t PageFontOf(const TFont& Font, bool Standard);
  const TPageFont& PageFont(std::size_t Entry) const { return PageFonts[Entry]; }
  // The font number of the host font's standard font, registering the font on first use.
  std::int32_t FontIndex(const TFont& Font);
  // Splits a run's text (its Unicode form, else its Windows-1252 text) into lines and pieces,
  // registering each face and glyph. A face that cannot be read fails here, before the run is
  // written.
  TRunPieces PiecesOf(const TReportItem& Item, const TPageFont& Font);

  // The resources' font dictionary, "/Font << /F0 n 0 R ... /E0 m 0 R ... >>": every font
  // registered so far in the job. Empty while there is none.
  std::string FontDictionary() const;
  // The objects of every font of the job: the standard fonts, then the embedded ones. Every subset
  // is made before the first is written, so that a face that cannot be subset fails the job
  // before more of the file is written.
  void WriteFontObjects();

 private:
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
  // What the objects of one embedded font are written from: the font, its glyphs in CID order and
  // its subset's name with the tag.
  struct TEmbedding {
    const TEmbeddedFont& Font;
    const TFontSubset& Subset;
    std::vector<TCidGlyph> Glyphs;
    std::string BaseFont;
  };

  // The embedded font of the face of Metrics, registered and numbered on first use.
  std::size_t EmbeddedFontOf(const TFontMetrics& Metrics);
  // The CID of a glyph of embedded font FontNo, registering it with its advance and characters.
  std::uint16_t CidOf(std::size_t FontNo, const TGlyphInfo& Glyph, char32_t CodePoint);

  // The font object of standard font FontNo: Type 1 in WinAnsiEncoding.
  void WriteStandardFont(std::size_t FontNo);
  // The objects of embedded font FontNo, in this order.
  void WriteEmbeddedFont(std::size_t FontNo, const TFontSubset& Subset);
  void WriteType0Font(const TEmbedding& E);
  void WriteCIDFont(const TEmbedding& E);
  void WriteFontDescriptor(const TEmbedding& E);
  // The font program: a TrueType file, or the bare CFF of a CIDFont.
  void WriteFontProgram(const TEmbedding& E);
  // Each CID's glyph in the TrueType subset, two bytes each, big-endian.
  void WriteCIDToGIDMap(const TEmbedding& E);

  TPDFObjectWriter& Objects;
  TFaceFileLookup LookUpFaceFile;
  std::vector<std::string> FontNames;        // standard font names in order of first use: /F0, /F1...
  std::vector<std::int32_t> FontObjects;     // object number of each font, parallel to FontNames
  std::vector<TEmbeddedFont> EmbeddedFonts;  // in order of first use: /E0, /E1...
  std::unordered_map<const TFontFace*, std::size_t> EmbeddedFontOfFace;
  std::vector<TPageFont> PageFonts;  // the fonts of the current page met so far
  // The fonts of the job met so far, by value, with what PageFontOf found for them: a report
  // draws the same few fonts on every page, and three metrics lookups for each on every page are
  // a measurable part of the ledger's PDF export in bench_ledger.
  struct TJobFont {
    TFont Font;
    TPageFont Found;
  };
  std::vector<TJobFont> JobFonts;
};

}  // namespace velto
