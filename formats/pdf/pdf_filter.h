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
// its procedure set P + 3, its resources P + 4, then each font and picture first used on the page,
// in drawing order, and the page's annotation array when it has links. A picture's soft mask and
// the annotations are numbered as they are written.
//
// Compressed (pdf.compress, the default), the file is a PDF 1.5 one: its streams Flate-compressed
// on the job's threads, its other objects in object streams (numbered as each is complete), its
// table a cross-reference stream, and its catalog written once at the end. A page's content
// stream then states its own length, so no number is reserved for a length object: the procedure
// set is P + 2 and the resources P + 3.
//
// A run whose text goes beyond the standard fonts' Windows-1252 characters is drawn instead with
// the faces it was measured with, embedded as subsets (pdf_fonts.h); with EmbedFonts every run is,
// and the information is repeated as XMP metadata (pdf_metadata.h).
//
// Lines, boxes and pictures are drawn among the runs in the order the report drew them. Each
// picture is an image XObject written once a job, right after the resources of the first page
// that shows it (pdf_pictures.h); a page with links lists their annotations (pdf_links.h). A file
// that needs a later version than the header's 1.2 (a picture with transparency needs 1.4) says so
// in its catalog, written anew with /Version in an update appended to the complete file. The
// outline (pdf_outline.h) is written after the page tree, and the catalog written anew points at it.
//
// The writer keeps the pages and the runs, and its hooks read in the order of the file. The rest
// has a room of its own: the syntax of references, numbers, colours and strings (pdf_syntax.h);
// the objects, their offsets and the cross-reference table (pdf_objects.h), the only way bytes
// reach the file; the fonts (pdf_fonts.h); and the operators that draw a run (pdf_content.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/velto_filter.h"
#include "formats/pdf/pdf_content.h"
#include "formats/pdf/pdf_encryption.h"
#include "formats/pdf/pdf_fonts.h"
#include "formats/pdf/pdf_links.h"
#include "formats/pdf/pdf_metadata.h"
#include "formats/pdf/pdf_objects.h"
#include "formats/pdf/pdf_outline.h"
#include "formats/pdf/pdf_pictures.h"
#include "formats/pdf/pdf_structure.h"
#include "platform/classlib/font_metrics.h"
#include <velto/format_descriptor.h>
#include <velto/pdf_options.h>

namespace velto {

class TPDFFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "pdf",
      .FilterName = "Adobe PDF File",
      .Description = "Adobe PDF File",
      .Extension = "PDF",
      .Options = PDFOptionFields,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return PDFFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TPDFFilterOptions>,
      .PageFiles = false,
      .NoPagesWarning =
          "the PDF has no pages, as no page of the recording holds text or drawings; some "
          "readers refuse such a file",
      .Replay = TPageReplay::prAsDrawn};

  explicit TPDFFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  // The number of characters of S equal to C; 0 when C is not one character long.
  static std::int32_t CountChar(std::string_view S, std::string_view C);

 protected:
  // Creates the file, writes the header and the catalog; pages are replayed as one band each.
  void StartJob() override;
  // Sets the page size (in points, at least 1 by 1), opens a node every PagesPerNode pages, writes
  // the head of the page object.
  void StartPage() override;
  // Completes the page object, writes the resources and the content stream: for each run, in
  // drawing order, its background (unless white), its text object, then its underline and
  // strike-out. The band holds the whole page.
  void ProcessBand(TReportBand& Band) override;
  // Closes the content stream, writes its length object and the procedure set.
  void FinishPage() override;
  // Writes fonts, information, page-tree root, nodes, cross-reference table and trailer.
  void FinishJob() override;
  // Drops the job's writers, then the file, unclosed: its name keeps what it had.
  void AbandonJob() override;

  // The file of the face an embedded font shows: FaceFileOf. Called once per face and job.
  virtual TFaceFile EmbeddedFaceFile(const TFontMetrics& Metrics) const;

  // What one job writes with, from StartJob to FinishJob: the object writer over the job file,
  // the fonts and the page content, which write through it.
  struct TJob {
    TJob(TStream& File, std::string FileName, TPDFFonts::TFaceFileLookup LookUp, TPDFWriterOptions Options,
         TPDFOutlineMode OutlineMode)
        : Objects(File, std::move(FileName), FirstFreeObj, std::move(Options)),
          Fonts(Objects, std::move(LookUp)),
          Pictures(Objects),
          Links(Objects),
          Content(Objects),
          Structure(Objects),
          Outline(Objects, OutlineMode) {}
    TPDFObjectWriter Objects;
    TPDFFonts Fonts;
    TPDFPictures Pictures;
    TPDFLinks Links;
    TPDFPageContent Content;
    TPDFStructure Structure;                   // a tagged file's
    std::optional<TPDFEncryption> Encryption;  // when the file has a password
    TPDFOutline Outline;
    std::int32_t OutlineObj = 0;  // the outline's root, once written at the end of the job
  };
  std::optional<TJob> Job;

  // One intermediate page-tree node: its object number and where its pages start in PageKids.
  struct TPageNode {
    std::int32_t ObjNo;
    std::size_t FirstKid;
  };

  static constexpr std::int32_t CatalogObj = 1;
  static constexpr std::int32_t InfoObj = 2;
  static constexpr std::int32_t PageTreeObj = 3;
  static constexpr std::int32_t FirstFreeObj = 4;
  static constexpr std::int32_t PagesPerNode = 10;

  std::int32_t ContentsObj = 0;        // current page's content stream
  std::int32_t LengthObj = 0;          // current page's stream-length object
  std::int32_t ProcSetObj = 0;         // current page's procedure set
  std::vector<TPageNode> PageNodes;    // in order of creation
  std::vector<std::int32_t> PageKids;  // the object number of every page, in page order
  std::int32_t PageCount = 0;
  std::int32_t PageHeightPt = 0;
  std::int32_t PageWidthPt = 0;
  // Whether the job is tagged (pdf.tagged), and its language, read when it starts.
  bool Tagged = false;
  std::string Language;

 private:
  // The image that shows Picture on the page (TPDFPictures::ImageOf); a picture whose data cannot
  // be decoded fails the file: "File Error: NAME: " and the decoder's message.
  std::int32_t ImageOf(const TPicture& Picture);
  // A picture's description as a PDF string for its alternate text (the document information's
  // form of a text); empty for none.
  std::string AltText(std::string_view Description) const;
  // How the job's file is built, from the options as the job starts.
  TPDFWriterOptions WriterOptions() const;
  // A run's text as a PDF string of the document information's form: a link's description.
  static std::string RunText(const TReportItem& Run);
  // The job file's name without its folder and extension: a tagged file's title when it has none.
  std::string FileTitle() const;
  // Whether the options give the file a password.
  bool Encrypted() const;
  // Refuses passwords and permissions that would not give the file that was asked for: a password
  // too long for the handler (set without the option setter, which refuses it), permissions with
  // no password to hold them. "File Error: NAME: " and what is wrong; before the file exists.
  void CheckEncryption() const;
  // With a password: the file's key and its encryption dictionary, which the trailer names, and
  // every stream encrypted as it is written.
  void StartEncryption();
  // The catalog, object 1; with Entries (each a line of the dictionary) and with /Version when the
  // file needs a later version than its header's.
  void WriteCatalog(int Version = 2, const std::vector<std::string>& Entries = {});
  // The catalog's entries beyond its page tree and version, each a line ("/Outlines 9 0 R "), for
  // the catalog written anew once the job is complete; none for a file of text, rules, boxes and
  // pictures alone.
  std::vector<std::string> CatalogEntries() const;
  // The rest of the page object that StartPage began: its media box, resources, annotations and
  // contents.
  void WritePageObjectTail(std::int32_t ResourcesObj, std::int32_t AnnotsObj);
  // A page's resources: every font of the job so far, the page's pictures and its procedure set.
  void WriteResources(std::int32_t ObjNo);
  // The procedure set of the current page.
  void WriteProcSet();
  // The document information dictionary, object 2, without its empty texts; returns its texts
  // as readers decode them, for the metadata.
  TDocumentInfo WriteInfo();
  // The root of the page tree, object 3: its nodes and the page count.
  void WritePageTreeRoot();
  // Intermediate page-tree node NodeNo: its pages, under the root.
  void WritePageNode(std::size_t NodeNo);

  bool EmbedAllFonts = false;    // the job's EmbedFonts, read when it starts
  std::int32_t MetadataObj = 0;  // the XMP metadata stream, when the job writes one

  std::vector<std::size_t> RunFonts;     // each run's entry in the page's fonts
  std::vector<TRunPieces> RunPieces;     // each run's pieces, for runs beyond Windows-1252
  std::vector<std::int32_t> ItemImages;  // each picture's image number
  std::vector<std::string> ItemAlts;     // a tagged page's: each picture's alternate text
};

// Whether Tag has the form of a BCP 47 language tag: subtags of one to eight ASCII letters and
// digits joined by hyphens, the first of two to eight letters ("en", "en-GB", "zh-Hant-TW").
bool IsLanguageTag(std::string_view Tag);

}  // namespace velto
