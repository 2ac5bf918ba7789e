/*
 * Reads a font face's descriptor numbers through FreeType and cuts the face down to chosen glyphs
 * through HarfBuzz. DescribeFace and SubsetFace are independent calls: each takes the file's bytes
 * through FaceBytes and keeps them alive while a library reads them in place. A caller can
 * therefore name glyphs by the CIDs of the description before it asks for the subset. SubsetFace
 * goes from checks to glyph set, plan and execution, then reopens a CID-keyed result in FreeType
 * to prove that those CIDs still hold. Failures leave through Fail as an Exception.
 */
#include "platform/classlib/font_subset.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include <cmath>
#include <memory>
#include <string_view>

#include "platform/classlib/font_face.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

[[noreturn]] void Fail(const TFaceFile& Face, std::string_view Why) {
  const std::string name = Face.PostScriptName.empty() ? std::string("(unnamed)") : Face.PostScriptName;
  throw Exception("Cannot embed font face " + name + " (face " + std::to_string(Face.Index) + " of " +
                  Face.File + "): " + std::string(Why));
}

// A FreeType library and one face opened on it, released together.
class TOpenFace {
 public:
  TOpenFace() { FT_Init_FreeType(&Library); }
  // The face goes first: closing the library also frees the faces still open on it, so the reverse
  // order would release Face twice.
  ~TOpenFace() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
  // A copy would release the same FreeType handles a second time.
  TOpenFace(const TOpenFace&) = delete;
  TOpenFace& operator=(const TOpenFace&) = delete;
  // Bytes must outlive the face.
  bool Open(const std::string& Bytes, int Index = 0) {
    // Library stays null when FreeType could not start, and Open then returns false. FreeType
    // reads Bytes in place without copying. Call it once per object, since a second call would
    // overwrite Face without releasing the first.
    return Library && FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(Bytes.data()),
                                         static_cast<FT_Long>(Bytes.size()), Index, &Face) == 0;
  }
  FT_Face Face = nullptr;

 private:
  FT_Library Library = nullptr;
};

// The CID of glyph Index of a CID-keyed face, or -1.
long CidOf(FT_Face Face, FT_UInt Index) {
  FT_UInt cid = 0;
  return FT_Get_CID_From_Glyph_Index(Face, Index, &cid) == 0 ? static_cast<long>(cid) : -1;
}

// True only when the query succeeds and says so; a face without CID support makes the query fail,
// which counts as not keyed.
bool CidKeyed(FT_Face Face) {
  FT_Bool keyed = 0;
  return FT_Get_CID_Is_Internally_CID_Keyed(Face, &keyed) == 0 && keyed;
}

// One deleter for the four HarfBuzz types, the overload picked by pointer type. Each destroy drops
// one reference, so a blob that a face still uses outlives its own THb.
struct THbDeleter {
  void operator()(hb_blob_t* B) const { hb_blob_destroy(B); }
  void operator()(hb_face_t* F) const { hb_face_destroy(F); }
  void operator()(hb_subset_input_t* I) const { hb_subset_input_destroy(I); }
  void operator()(hb_subset_plan_t* P) const { hb_subset_plan_destroy(P); }
};
template <class T>
using THb = std::unique_ptr<T, THbDeleter>;

// Copies the bytes, so the result does not depend on the blob. An empty blob gives an empty
// string, which SubsetFace takes as failure.
std::string BlobBytes(hb_blob_t* Blob) {
  unsigned int length = 0;
  const char* data = hb_blob_get_data(Blob, &length);
  return data ? std::string(data, length) : std::string();
}

// The bytes of Face's file: those it was loaded from, else the file read now.
std::shared_ptr<const std::string> FaceBytes(const TFaceFile& Face) {
  if (Face.Bytes) return Face.Bytes;
  std::string why;
  std::shared_ptr<const std::string> bytes = ReadFaceBytes(Face.File, Face.Index, why);
  if (!bytes) Fail(Face, "the file cannot be read: " + why);
  return bytes;
}

constexpr hb_tag_t CffTag = HB_TAG('C', 'F', 'F', ' ');
constexpr hb_tag_t GlyfTag = HB_TAG('g', 'l', 'y', 'f');

}  // namespace

TFaceDescription DescribeFace(const TFaceFile& Face) {
  const std::shared_ptr<const std::string> bytes = FaceBytes(Face);
  TOpenFace open;
  if (!open.Open(*bytes, Face.Index)) Fail(Face, "the file cannot be read as a font");
  FT_Face ft = open.Face;
  const char* format = FT_Get_Font_Format(ft);
  // An unknown format becomes an empty string, which the next test refuses.
  const std::string_view kind = format ? format : "";
  if (!FT_IS_SFNT(ft) || (kind != "TrueType" && kind != "CFF"))
    Fail(Face, "not a TrueType or OpenType CFF face (" + std::string(kind) + ")");
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) Fail(Face, "the face has no outlines");
  TFaceDescription d;
  d.Outlines = kind == "CFF" ? TOutlineKind::Cff : TOutlineKind::TrueType;
  d.UnitsPerEm = ft->units_per_EM;
  d.XMin = static_cast<int>(ft->bbox.xMin);
  d.YMin = static_cast<int>(ft->bbox.yMin);
  d.XMax = static_cast<int>(ft->bbox.xMax);
  d.YMax = static_cast<int>(ft->bbox.yMax);
  d.Ascent = ft->ascender;
  d.Descent = ft->descender;
  // The ascender stands in for the cap height until an OS/2 table gives a better one.
  d.CapHeight = ft->ascender;
  d.FixedPitch = FT_IS_FIXED_WIDTH(ft);
  d.Italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  d.GlyphCount = static_cast<std::int32_t>(ft->num_glyphs);
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
    // The cap height field exists from version 2 of the OS/2 table on; 0xFFFF is FreeType's
    // version for a missing table.
    if (os2->version != 0xFFFF && os2->version >= 2 && os2->sCapHeight > 0) d.CapHeight = os2->sCapHeight;
    // A weight outside 1 to 1000 leaves the default of 400.
    if (os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
      d.WeightClass = os2->usWeightClass;
  }
  // The angle is 16.16 fixed point: -786432 / 65536 gives -12 degrees.
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST)))
    d.ItalicAngle = post->italicAngle / 65536.0;
  if (d.Outlines == TOutlineKind::Cff && CidKeyed(ft)) {
    d.CidKeyed = true;
    const char *registry = nullptr, *ordering = nullptr;
    FT_Int supplement = 0;
    if (FT_Get_CID_Registry_Ordering_Supplement(ft, &registry, &ordering, &supplement) == 0) {
      if (registry) d.Registry = registry;
      if (ordering) d.Ordering = ordering;
      d.Supplement = supplement;
    }
    // Cids stays parallel to the glyph indexes, so one glyph without a CID, or with one beyond 16
    // bits, fails the whole face instead of leaving a gap.
    d.Cids.resize(static_cast<std::size_t>(ft->num_glyphs));
    for (FT_Long g = 0; g < ft->num_glyphs; ++g) {
      const long cid = CidOf(ft, static_cast<FT_UInt>(g));
      if (cid < 0 || cid > 0xFFFF) Fail(Face, "glyph " + std::to_string(g) + " has no CID");
      d.Cids[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(cid);
    }
  }
  return d;
}

TFontSubset SubsetFace(const TFaceFile& Face, std::span<const std::uint32_t> Glyphs) {
  // HarfBuzz reads the bytes the face was measured from, kept alive here, not the file (which it
  // would map).
  const std::shared_ptr<const std::string> bytes = FaceBytes(Face);
  // The blob borrows the bytes and has no release callback, so the shared pointer above must be
  // declared before it and outlive it.
  THb<hb_blob_t> blob(hb_blob_create_or_fail(bytes->data(), static_cast<unsigned>(bytes->size()),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  if (!blob) Fail(Face, "out of memory");
  THb<hb_face_t> face(hb_face_create(blob.get(), static_cast<unsigned>(Face.Index)));
  const unsigned glyphCount = hb_face_get_glyph_count(face.get());
  // A missing table comes back as an empty blob, not null, hence the tests by length below. A face
  // that HarfBuzz cannot read shows up as one with no glyphs.
  THb<hb_blob_t> cff(hb_face_reference_table(face.get(), CffTag));
  THb<hb_blob_t> glyf(hb_face_reference_table(face.get(), GlyfTag));
  const bool isCff = hb_blob_get_length(cff.get()) > 0;
  if (glyphCount == 0 || (!isCff && hb_blob_get_length(glyf.get()) == 0))
    Fail(Face, "not a TrueType or OpenType CFF face");

  // Whether the CFF is keyed by CID, and the CID of each glyph asked for, to check the subset by.
  std::vector<long> cids;
  bool cidKeyed = false;
  if (isCff) {
    TOpenFace open;
    if (!open.Open(*bytes, Face.Index)) Fail(Face, "the file cannot be read as a font");
    cidKeyed = CidKeyed(open.Face);
    // Taken from the whole face in the order of Glyphs, so that entry i can be compared with the
    // subset's glyph i at the end.
    if (cidKeyed)
      for (std::uint32_t g : Glyphs) cids.push_back(CidOf(open.Face, g));
  }

  THb<hb_subset_input_t> input(hb_subset_input_create_or_fail());
  if (!input) Fail(Face, "out of memory");
  hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
  // The missing glyph is kept even when Glyphs is empty.
  hb_set_add(glyphs, 0);
  for (std::uint32_t g : Glyphs) {
    if (g >= glyphCount) Fail(Face, "glyph " + std::to_string(g) + " is not in the face");
    hb_set_add(glyphs, g);
  }
  // A reader needs the outlines and their metrics; shaping tables and hinting are of no use to it.
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  // These add to the tables that HarfBuzz drops by default. Without VORG, vhea and vmtx the subset
  // carries no vertical metrics.
  for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('V', 'O', 'R', 'G'),
                       HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x')})
    hb_set_add(dropped, tag);
  unsigned flags = HB_SUBSET_FLAGS_NO_HINTING;
  // A name-keyed CFF has no CIDs to keep: its glyph numbers stay and serve as CIDs.
  if (isCff && !cidKeyed) flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
  // This replaces the whole set of flags, so they are gathered first and set once.
  hb_subset_input_set_flags(input.get(), flags);

  THb<hb_subset_plan_t> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
  if (!plan) Fail(Face, "HarfBuzz cannot plan a subset of it");
  // The map belongs to the plan and is valid only while the plan lives.
  const hb_map_t* oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  TFontSubset subset;
  subset.Outlines = isCff ? TOutlineKind::Cff : TOutlineKind::TrueType;
  // The glyph set is sorted and holds no duplicates, while NewGlyphs follows the request. For
  // glyphs 9, 5, 9 of a TrueType face, none built from other glyphs, the set is 0, 5, 9, the new
  // numbers are 0, 1, 2 and NewGlyphs is 2, 1, 2. With glyph numbers retained it would be 9, 5, 9.
  for (std::uint32_t g : Glyphs) {
    const hb_codepoint_t n = hb_map_get(oldToNew, g);
    if (n == HB_MAP_VALUE_INVALID) Fail(Face, "the subset lost glyph " + std::to_string(g));
    subset.NewGlyphs.push_back(n);
  }
  THb<hb_face_t> result(hb_subset_plan_execute_or_fail(plan.get()));
  if (!result) Fail(Face, "HarfBuzz cannot subset it");
  THb<hb_blob_t> made(hb_face_reference_blob(result.get()));
  std::string file = BlobBytes(made.get());
  if (file.empty()) Fail(Face, "HarfBuzz made an empty subset");
  // A TrueType subset is the whole file; for CFF the file is still needed below, for its table and
  // for the CID check.
  if (!isCff) {
    subset.Program = std::move(file);
    return subset;
  }
  THb<hb_blob_t> program(hb_face_reference_table(result.get(), CffTag));
  subset.Program = BlobBytes(program.get());
  if (subset.Program.empty()) Fail(Face, "the subset has no CFF table");
  if (cidKeyed) {
    // A reader finds each glyph of a CID-keyed program by its CID: every one must have survived.
    TOpenFace check;
    // The check opens the complete subset file, not the bare program, at index 0, since the subset
    // holds a single face.
    if (!check.Open(file) || !CidKeyed(check.Face)) Fail(Face, "the subset is no CID-keyed font");
    // If glyph 700 had CID 1200 and became glyph 1, glyph 1 must still answer 1200; otherwise text
    // already written with that CID would show another glyph or none.
    for (std::size_t i = 0; i < Glyphs.size(); ++i)
      if (CidOf(check.Face, subset.NewGlyphs[i]) != cids[i])
        Fail(Face, "the subset moved the CID of glyph " + std::to_string(Glyphs[i]));
  }
  return subset;
}

}  // namespace velto
