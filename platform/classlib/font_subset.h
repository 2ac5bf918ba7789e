// Faces for writers that embed what they draw: what a face says about itself (the numbers of a
// PDF font descriptor) and a subset of it holding only the glyphs a document uses, made with
// HarfBuzz's subsetter.
//
// Two kinds of outlines are handled: TrueType ('glyf') and CFF, as in an OpenType file or a
// collection of them. A TrueType subset comes back as a TrueType file whose glyphs are numbered
// anew; a CFF subset as its bare CFF font program. A CID-keyed CFF (the CJK faces) keeps the CID
// of every glyph in the subset, so a text can name its glyphs by CID before the subset is made; a
// name-keyed CFF keeps its glyph numbers (the glyphs not asked for are left empty), which then
// serve as CIDs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/classlib/font_metrics.h"

namespace velto {

enum class TOutlineKind : std::uint8_t { TrueType, Cff };

// A face as a font descriptor needs it. Lengths are in the face's units, UnitsPerEm to the em.
struct TFaceDescription {
  TOutlineKind Outlines = TOutlineKind::TrueType;
  bool CidKeyed = false;                                  // a CFF whose glyphs are keyed by CID
  std::string Registry = "Adobe", Ordering = "Identity";  // the CID system of a CID-keyed CFF
  int Supplement = 0;
  int UnitsPerEm = 1000;
  int XMin = 0, YMin = 0, XMax = 0, YMax = 0;  // the bounding box of all glyphs
  int Ascent = 0;                              // above the baseline
  int Descent = 0;                             // below it, negative
  int CapHeight = 0;
  double ItalicAngle = 0;  // degrees, counter-clockwise from the vertical (negative leans right)
  int WeightClass = 400;   // 100 to 900
  bool FixedPitch = false;
  bool Italic = false;
  std::int32_t GlyphCount = 0;
  // The CID of each glyph of a CID-keyed CFF, by glyph index; empty for other faces.
  std::vector<std::uint16_t> Cids;
};

// Reads what Face says about itself. Raises Exception naming the face and its file when the file
// cannot be read, or holds no TrueType or CFF outlines that a subset can be made of (a Type 1
// face, a bitmap face, a CFF2 variable face).
TFaceDescription DescribeFace(const TFaceFile& Face);

// A subset of a face: the font program and where each glyph asked for went.
struct TFontSubset {
  TOutlineKind Outlines = TOutlineKind::TrueType;
  // A TrueType file (glyf) or the bare CFF font program (CFF).
  std::string Program;
  // The glyph index in Program of each glyph asked for, in the order asked. The glyph index of a
  // CID-keyed CFF subset is of no use to a reader, which finds glyphs by CID, kept from the face.
  std::vector<std::uint32_t> NewGlyphs;
};

// A subset of Face holding glyph 0 and Glyphs (indexes in Face), without hinting and the layout
// tables. Raises Exception naming the face and its file when the file cannot be read or subset,
// or when the subset lost a glyph's CID.
TFontSubset SubsetFace(const TFaceFile& Face, std::span<const std::uint32_t> Glyphs);

}  // namespace velto
