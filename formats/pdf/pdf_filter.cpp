#include "formats/pdf/pdf_filter.h"

#include <algorithm>
#include <ctime>

#include "core/page_file_error.h"
#include "formats/pdf/pdf_syntax.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"

namespace velto {

namespace {
// Today's local date as yyyymmdd.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string s;
  AppendZeroPadded(s, local.tm_year + 1900, 4);
  AppendZeroPadded(s, local.tm_mon + 1, 2);
  AppendZeroPadded(s, local.tm_mday, 2);
  return s;
}
}  // namespace

bool IsLanguageTag(std::string_view Tag) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool first = true;
  for (;;) {
    const std::size_t end = std::min(Tag.find('-'), Tag.size());
    const std::string_view sub = Tag.substr(0, end);
    if (sub.empty() || sub.size() > 8) return false;
    for (char c : sub)
      if (!letter(c) && !(digit(c) && !first)) return false;
    if (first && sub.size() < 2) return false;
    first = false;
    if (end == Tag.size()) return true;
    Tag.remove_prefix(end + 1);
  }
}

std::int32_t TPDFFilter::CountChar(std::string_view S, std::string_view C) {
  if (C.size() != 1) return 0;
  return static_cast<std::int32_t>(std::count(S.begin(), S.end(), C[0]));
}

TFaceFile TPDFFilter::EmbeddedFaceFile(const TFontMetrics& Metrics) const { return FaceFileOf(Metrics); }

// --- The job ------------------------------------------------------------------------------------

void TPDFFilter::StartJob() {
  Job.reset();  // an abandoned job's writers count into the file that the base StartJob replaces
  const TPDFFilterOptions& options = OptionsAs<TPDFFilterOptions>();
  Tagged = options.Tagged;
  Language = options.Language.empty() ? "en" : options.Language;
  // Before the file is made: a job that cannot be written leaves its name as it was.
  if (Tagged && !IsLanguageTag(Language))
    throw EPrinter("File Error: " + FileName + ": the language \"" + Language +
                   "\" (pdf.language) is not a language tag such as en or en-GB");
  CheckEncryption();
  TVeltoFilter::StartJob();
  Job.emplace(
      *OutFile, FileName, [this](const TFontMetrics& Metrics) { return EmbeddedFaceFile(Metrics); },
      WriterOptions(), OptionsAs<TPDFFilterOptions>().Outline);
  PageNodes.clear();
  PageKids.clear();
  PageCount = 0;
  // Read once: every run of a job is drawn alike.
  EmbedAllFonts = OptionsAs<TPDFFilterOptions>().EmbedFonts;
  MetadataObj = 0;
  Job->Objects.WriteHeader();
  StartEncryption();
  // With object streams the catalog waits for the end of the job, where all its entries are known.
  if (!Job->Objects.Options().ObjectStreams) WriteCatalog();
  if (Tagged) {
    Job->Structure.StartJob();
    Job->Content.SetTagged(true);
  }
}

TPDFWriterOptions TPDFFilter::WriterOptions() const {
  TPDFWriterOptions options;
  options.CompressStreams = options.ObjectStreams = OptionsAs<TPDFFilterOptions>().Compress;
  options.Threads = Threads;
  // An encrypted file keeps every object but the streams in object streams, so that no string
  // needs encrypting on its own; they are compressed only when the file is.
  if (Encrypted()) {
    options.ObjectStreams = true;
    options.HeaderMinor = 7;
  }
  return options;
}

// --- Encryption ---------------------------------------------------------------------------------

bool TPDFFilter::Encrypted() const {
  const TPDFFilterOptions& o = OptionsAs<TPDFFilterOptions>();
  return !o.UserPassword.empty() || !o.OwnerPassword.empty();
}

void TPDFFilter::CheckEncryption() const {
  const TPDFFilterOptions& o = OptionsAs<TPDFFilterOptions>();
  auto refuse = [&](const std::string& Why) { throw EPrinter("File Error: " + FileName + ": " + Why); };
  for (const auto& [name, password] :
       {std::pair{"pdf.userpassword", &o.UserPassword}, std::pair{"pdf.ownerpassword", &o.OwnerPassword}})
    if (password->size() > MaxPasswordBytes)
      refuse(std::string(name) + ": the password is longer than " + IntToStr(MaxPasswordBytes) +
             " bytes of UTF-8");
  if (!Encrypted() && (o.Permissions & ppAll) != ppAll)
    refuse(
        "pdf.permissions restricts what a reader may do, which only an encrypted file can: set "
        "pdf.ownerpassword (or pdf.userpassword) too");
}

void TPDFFilter::StartEncryption() {
  if (!Encrypted()) return;
  const TPDFFilterOptions& o = OptionsAs<TPDFFilterOptions>();
  TPDFEncryption& handler = Job->Encryption.emplace(o.UserPassword, o.OwnerPassword, o.Permissions);
  TPDFObjectWriter& out = Job->Objects;
  const std::int32_t dictionary = out.NewObject();
  out.WritePlainObject(dictionary, handler.Dictionary());
  out.SetEncryption(dictionary);
  out.SetStreamHook([&handler](std::int32_t, std::string& Bytes) { Bytes = handler.EncryptStream(Bytes); });
}

void TPDFFilter::WriteCatalog(int Version, const std::vector<std::string>& Entries) {
  TPDFObjectWriter& out = Job->Objects;
  out.OpenObject(CatalogObj);
  out.WriteLine("<< /Type /Catalog ");
  if (Version <= 2 && Entries.empty()) {
    out.WriteLine(RefLine("/Pages ", PageTreeObj, " >> "));
  } else {
    out.WriteLine(RefLine("/Pages ", PageTreeObj, " "));
    for (const std::string& entry : Entries) out.WriteLine(entry);
    if (Version > 2)
      out.WriteLine("/Version /1." + IntToStr(Version) + " >> ");
    else
      out.WriteLine(">> ");
  }
  out.CloseObject();
}

std::vector<std::string> TPDFFilter::CatalogEntries() const {
  std::vector<std::string> entries;
  if (MetadataObj != 0) entries.push_back(RefLine("/Metadata ", MetadataObj, " "));
  if (Tagged) {
    // The structure, that the file is tagged, its language, and that a viewer's window shows the
    // document's title rather than the file's name.
    entries.push_back(RefLine("/StructTreeRoot ", Job->Structure.RootObj(), " "));
    entries.push_back("/MarkInfo << /Marked true >> ");
    std::string lang = "/Lang (";
    AppendLiteralString(lang, Language, TLineBreak::Escape);
    entries.push_back(lang + ") ");
    entries.push_back("/ViewerPreferences << /DisplayDocTitle true >> ");
  }
  // AES-256 with revision 6 is the extension level 8 of PDF 1.7, as readers of 1.7 know it.
  if (Job && Job->Encryption)
    entries.push_back("/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> ");
  // The outline, and the reader opening with it shown.
  if (Job && Job->OutlineObj != 0) {
    entries.push_back(RefLine("/Outlines ", Job->OutlineObj, " "));
    entries.push_back("/PageMode /UseOutlines ");
  }
  return entries;
}

void TPDFFilter::FinishJob() {
  if (Job) {
    if (const std::int64_t leftOut = Job->Links.FinishJob(PageKids); leftOut > 0)
      Warn("the PDF leaves out " + IntToStr(leftOut) + (leftOut == 1 ? " link" : " links") +
           " to pages after its last page, page " + IntToStr(PageCount));
    if (Tagged) {
      Job->Structure.FinishJob();
      // Tagged PDF as screen readers know it is that of PDF 1.7.
      Job->Objects.RequireVersion(7);
    }
    Job->Fonts.WriteFontObjects();
    const TDocumentInfo info = WriteInfo();
    // A tagged file's readers find its title in the metadata as well.
    if (EmbedAllFonts || Tagged) MetadataObj = WriteMetadata(Job->Objects, info);
    WritePageTreeRoot();
    for (std::size_t n = 0; n < PageNodes.size(); ++n) WritePageNode(n);
    TPDFObjectWriter& out = Job->Objects;
    Job->OutlineObj = Job->Outline.WriteObjects(PageKids, PageHeightPt);
    const int version = out.RequiredVersion();
    if (out.Options().ObjectStreams) {
      // The catalog, written once at the end: /Version only beyond the header's.
      WriteCatalog(version > out.HeaderVersion() ? version : 2, CatalogEntries());
      out.WriteCrossRef();
      out.WriteTrailer(CatalogObj, InfoObj);
    } else {
      out.WriteCrossRef();
      out.WriteTrailer(CatalogObj, InfoObj);
      // The version that the header could not know, and what the catalog points at that was
      // written after it, in an update of the complete file.
      if (const std::vector<std::string> entries = CatalogEntries(); version > 2 || !entries.empty()) {
        out.BeginUpdate();
        WriteCatalog(version, entries);
        out.WriteCrossRef();
        out.WriteTrailer(CatalogObj, InfoObj);
      }
    }
  }
  Job.reset();
  PageNodes = {};
  PageKids = {};
  TVeltoFilter::FinishJob();
}

void TPDFFilter::AbandonJob() {
  Job.reset();  // the writers over the job file go first
  TVeltoFilter::AbandonJob();
}

// --- A page: its object, resources, content stream and procedure set ------------------------------

void TPDFFilter::StartPage() {
  TVeltoFilter::StartPage();
  Job->Fonts.StartPage();
  Job->Pictures.StartPage();
  // A paper of less than a point (a tenth of a millimetre) still makes a page that readers open: a
  // media box without area is no page for them.
  PageHeightPt = std::max(1, MicronsToPoints(PageHeight));
  PageWidthPt = std::max(1, MicronsToPoints(PageWidth));
  Job->Content.StartPage(PageHeightPt);
  Job->Links.StartPage(PageHeightPt);
  TPDFObjectWriter& out = Job->Objects;
  if (PageCount % PagesPerNode == 0) PageNodes.push_back({out.NewObject(), PageKids.size()});
  ++PageCount;
  const std::int32_t page = out.NewObject();
  PageKids.push_back(page);
  if (Tagged) Job->Structure.StartPage(page, PageHeightPt);
  // The page object; ProcessBand finishes it once the page's other numbers are known.
  out.OpenObject(page);
  out.WriteLine("<< /Type /Page ");
  out.WriteLine(RefLine("/Parent ", PageNodes.back().ObjNo, " "));
  for (const TOutlineEntry& entry : PageOutline())
    Job->Outline.Add(PageKids.size() - 1, PageHeightPt - PointsOf(entry.Top), entry.Level,
                     HostText(entry.Title));
}

std::string TPDFFilter::AltText(std::string_view Description) const {
  std::string alt;
  if (Description.empty()) return alt;
  const TSplitText text = HostText(Description);
  if (text.Unicode.empty())
    AppendInfoString(alt, text.Cp1252);
  else
    AppendUnicodeInfoString(alt, text.Unicode);
  return alt;
}

std::string TPDFFilter::RunText(const TReportItem& Run) {
  std::string s;
  if (Run.Unicode.empty())
    AppendInfoString(s, Run.Text);
  else
    AppendUnicodeInfoString(s, Run.Unicode);
  return s;
}

std::string TPDFFilter::FileTitle() const {
  const std::size_t slash = FileName.find_last_of('/');
  std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  // The host's text, as the options' texts are.
  return name;
}

std::int32_t TPDFFilter::ImageOf(const TPicture& Picture) {
  try {
    return Job->Pictures.ImageOf(Picture);
  } catch (const EInvalidPicture&) {
    // A picture whose data break only when they are decoded: the failure of the file, named as
    // the picture writers name theirs.
    ThrowPageFileError(FileName);
  }
}

void TPDFFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  TPDFObjectWriter& out = Job->Objects;
  TPDFFonts& fonts = Job->Fonts;
  ContentsObj = out.NewObject();
  LengthObj = out.IndirectLengths() ? out.NewObject() : 0;
  ProcSetObj = out.NewObject();
  const std::int32_t resources = out.NewObject();
  // Every font and picture of the page is registered, and every link, before the page object and
  // the resources that list them are written.
  RunFonts.assign(Band.size(), 0);
  RunPieces.resize(Band.size());
  ItemImages.assign(Band.size(), 0);
  ItemAlts.assign(Band.size(), {});
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riImage) ItemAlts[i] = AltText(Band[i]->Drawing->Picture.Description());
  const std::vector<TPDFStructure::TItemMark>* marks =
      Tagged ? &Job->Structure.PlanPage(Band, ItemAlts) : nullptr;
  for (std::size_t i = 0; i < Band.size(); ++i) {
    RunPieces[i].clear();
    const TReportItem& item = *Band[i];
    if (item.ItemType == riImage) ItemImages[i] = ImageOf(item.Drawing->Picture);
    if (item.ItemType != riText) continue;
    const bool wide = EmbedAllFonts || !item.Unicode.empty();
    RunFonts[i] = fonts.PageFontOf(*item.Font, !wide);
    if (wide) RunPieces[i] = fonts.PiecesOf(item, fonts.PageFont(RunFonts[i]));
    if (item.Link && !item.Link->Empty()) {
      if (marks)
        Job->Links.AddTaggedLink(item, (*marks)[i].AnnotObj, (*marks)[i].AnnotKey, RunText(item));
      else
        Job->Links.AddLink(item);
    }
  }
  WritePageObjectTail(resources, Job->Links.AnnotsObj());
  WriteResources(resources);
  Job->Pictures.WriteNewImages();
  // The content stream, left open until FinishPage; its length follows in an object of its own.
  out.OpenStream(ContentsObj, LengthObj);
  TPDFPageContent& content = Job->Content;
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    if (marks) content.MarkNext((*marks)[i].Tag, (*marks)[i].Mcid, (*marks)[i].ActualText);
    switch (item.ItemType) {
      case riText:
        content.WriteRun(item, fonts.PageFont(RunFonts[i]), RunPieces[i]);
        break;
      case riLine:
      case riShape:
        content.WriteDrawing(item);
        break;
      case riImage:
        content.WritePicture(item, ItemImages[i], ItemAlts[i]);
        break;
      default:
        break;
    }
  }
}

void TPDFFilter::WritePageObjectTail(std::int32_t ResourcesObj, std::int32_t AnnotsObj) {
  TPDFObjectWriter& out = Job->Objects;
  std::string mediaBox = "/MediaBox [0 0 ";
  AppendInt(mediaBox, PageWidthPt);
  mediaBox += ' ';
  AppendInt(mediaBox, PageHeightPt);
  mediaBox += "] ";
  out.WriteLine(mediaBox);
  out.WriteLine(RefLine("/Resources ", ResourcesObj));
  if (AnnotsObj != 0) out.WriteLine(RefLine("/Annots ", AnnotsObj));
  if (Tagged) {
    // The page's entry in the parent tree; its annotations are visited in the order of the
    // structure.
    out.WriteLine("/StructParents " + IntToStr(Job->Structure.PageKey()) + " ");
    if (AnnotsObj != 0) out.WriteLine("/Tabs /S ");
  }
  out.WriteLine(RefLine("/Contents ", ContentsObj, " >> "));
  out.CloseObject();
}

void TPDFFilter::WriteResources(std::int32_t ObjNo) {
  TPDFObjectWriter& out = Job->Objects;
  out.OpenObject(ObjNo);
  out.WriteLine("<<");
  const std::string fonts = Job->Fonts.FontDictionary();
  if (!fonts.empty()) out.WriteLine(fonts);
  const std::string pictures = Job->Pictures.XObjectDictionary();
  if (!pictures.empty()) out.WriteLine(pictures);
  out.WriteLine(RefLine("/ProcSet ", ProcSetObj));
  out.WriteLine(">>");
  out.CloseObject();
}

void TPDFFilter::FinishPage() {
  TVeltoFilter::FinishPage();
  Job->Objects.CloseStream();
  WriteProcSet();
  if (Tagged) Job->Structure.FinishPage();
  Job->Links.FinishPage(PageKids);
}

void TPDFFilter::WriteProcSet() {
  TPDFObjectWriter& out = Job->Objects;
  out.OpenObject(ProcSetObj);
  out.WriteLine("[ /PDF /Text" + Job->Pictures.ProcSetNames() + " ] ");
  out.CloseObject();
}

// --- The end of the file: information and page tree ---------------------------------------------

TDocumentInfo TPDFFilter::WriteInfo() {
  // The host program may have changed the filter's texts since the job began; they are read now.
  const TPDFFilterOptions& options = OptionsAs<TPDFFilterOptions>();
  TDocumentInfo info;
  info.CreationDay = options.CreationDate.empty() ? Today() : options.CreationDate;
  // Each text that is not empty, one line each; the dictionary opens on the first and closes on
  // the last, and always holds the creation date and the producer.
  std::vector<std::string> lines;
  // The line of a text that is not empty; returns the text as readers decode it.
  auto entry = [&](std::string_view Key, std::string_view Text) -> std::string {
    if (Text.empty()) return {};
    std::string line(Key), read;
    // A text beyond Windows-1252 goes as its UTF-16BE; one that fits as it always has.
    const TSplitText text = HostText(Text);
    if (text.Unicode.empty()) {
      AppendInfoString(line, text.Cp1252);
      read = Cp1252ToUtf8(text.Cp1252);
    } else {
      AppendUnicodeInfoString(line, text.Unicode);
      read = text.Unicode;
    }
    lines.push_back(std::move(line));
    return read;
  };
  info.Creator = entry("/Creator ", options.Creator);
  entry("/CreationDate ", "D:" + info.CreationDay);
  // A tagged file is shown with its title: one without is given its file's name.
  info.Title = entry("/Title ", Tagged && options.Title.empty() ? FileTitle() : options.Title);
  info.Author = entry("/Author ", options.Author);
  info.Producer = entry("/Producer ", ProducerName());
  info.Keywords = entry("/Keywords ", options.Keywords);
  info.Subject = entry("/Subject ", options.Subject);
  lines.front().insert(0, "<< ");
  lines.back() += " >>";
  TPDFObjectWriter& out = Job->Objects;
  out.OpenObject(InfoObj);
  for (const std::string& line : lines) out.WriteLine(line);
  out.CloseObject();
  return info;
}

void TPDFFilter::WritePageTreeRoot() {
  TPDFObjectWriter& out = Job->Objects;
  out.OpenObject(PageTreeObj);
  out.WriteLine("<< /Type /Pages ");
  std::string kids = "/Kids [ ";
  for (const TPageNode& node : PageNodes) {
    AppendRef(kids, node.ObjNo);
    kids += ' ';
  }
  kids += " ] ";
  out.WriteLine(kids);
  out.WriteLine("/Count " + IntToStr(PageCount) + " >> ");
  out.CloseObject();
}

void TPDFFilter::WritePageNode(std::size_t NodeNo) {
  TPDFObjectWriter& out = Job->Objects;
  const TPageNode& node = PageNodes[NodeNo];
  const std::size_t end = NodeNo + 1 < PageNodes.size() ? PageNodes[NodeNo + 1].FirstKid : PageKids.size();
  out.OpenObject(node.ObjNo);
  out.WriteLine("<< /Type /Pages ");
  // One space more before the first kid than between two.
  std::string kids = "/Kids [ ";
  for (std::size_t k = node.FirstKid; k < end; ++k) {
    kids += ' ';
    AppendRef(kids, PageKids[k]);
  }
  kids += " ] ";
  out.WriteLine(kids);
  out.WriteLine("/Count " + IntToStr(static_cast<std::int64_t>(end - node.FirstKid)) + " ");
  out.WriteLine(RefLine("/Parent ", PageTreeObj, " >> "));
  out.CloseObject();
}

}  // namespace velto
