// The report engine's export-filter interface.
//
// The engine creates a filter object with the output path and drives one job on one thread:
// Start once; for each page NewPage, TextOut (or LinkOut) for each text run and LineOut, BoxOut or
// PictureOut for each line, box or picture, in drawing order, EndPage; Finish once. They are only
// called between NewPage and EndPage; the library's filters refuse a call out of this order with
// ECallOrder, and keep what they need of a run's font (it may be a temporary). Once the job is
// done the filter tells what came of it: the files it wrote (WrittenFiles, or each as it is
// complete through OnFileWritten) and its warnings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <velto/graphics.h>
#include <velto/picture.h>

namespace velto {

class TExportFilter {
 public:
  explicit TExportFilter(std::string FileName) : FileName(std::move(FileName)) {}
  virtual ~TExportFilter() = default;
  TExportFilter(const TExportFilter&) = delete;
  TExportFilter& operator=(const TExportFilter&) = delete;

  virtual std::string GetDescription() const { return "Export filter"; }
  virtual std::string GetExtension() const { return ""; }
  virtual std::string GetFilterName() const { return "Export filter"; }
  virtual std::string GetVendorName() const { return "Velto Filters"; }
  // Whether the filter can write to a stream instead of a file; the engine's filters cannot.
  virtual bool GetStreaming() const { return false; }

  // Paper size in tenths of a millimetre, and the report's default font.
  virtual void Start(std::int32_t PaperWidth, std::int32_t PaperHeight, const TFont& Font);
  virtual void EndPage() {}
  virtual void Finish() {}
  virtual void NewPage() {}
  // One text run: anchor X and top Y in tenths of a millimetre, the font, the background colour,
  // the alignment and the text in Windows-1252 (the engine's character set).
  virtual void TextOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                       std::string_view Text);
  // A text run that leads somewhere when it is followed (see TLink). A filter that cannot hold
  // links draws the text as TextOut does.
  virtual void LinkOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                       std::string_view Text, const TLink& Link);
  // A straight line from (X1, Y1) to (X2, Y2), tenths of a millimetre, drawn with Pen.
  virtual void LineOut(double X1, double Y1, double X2, double Y2, const TPen& Pen);
  // A box with its top left corner at (X, Y) and its size, tenths of a millimetre: filled with Fill
  // (clNone for none) and framed with Border (a width of 0 for none), the border centred on the
  // box's edge.
  virtual void BoxOut(double X, double Y, double Width, double Height, TColor Fill, const TPen& Border);
  // A picture scaled to fill the box at (X, Y) of the size given, tenths of a millimetre.
  virtual void PictureOut(double X, double Y, double Width, double Height, const TPicture& Picture);
  // Lines, boxes and pictures are drawn in the order of the calls, among the text runs: what is
  // drawn later covers what was drawn before. Like text runs, they come between NewPage and EndPage.

  // An outline entry (a bookmark) of the page being drawn: Title (in the encoding of the texts)
  // at height Y, tenths of a millimetre from the page's top, at Level (1 for the top level; an
  // entry that skips levels nests under the nearest lower one). A filter that knows no outline
  // ignores it.
  virtual void OutlineOut(double /*Y*/, std::int32_t /*Level*/, const std::string& /*Title*/) {}

  // The engine tells the filter, before the EndPage of the last page that holds text runs, that no
  // page with text follows. Filters that do not care ignore it.
  virtual void SetLastPage(bool /*Value*/) {}

  const std::string& GetFileName() const { return FileName; }

  // How many threads the next job may use (0 counts as 1). A filter able to share its work reads
  // Threads as its job starts; with 1 every page is written on the calling thread, as it arrives.
  virtual void SetThreads(unsigned Value) { Threads = Value == 0 ? 1 : Value; }

  // The file of page PageNo (from 1), named as the job names it with the options as they are now;
  // empty for a writer whose one file is the job file. Programs check the names a job will write
  // before it starts.
  virtual std::string PageFileOf(std::int32_t /*PageNo*/) const { return {}; }
  // The file of the job's picture Number (from 1) of that format, for a writer that writes the
  // pictures of its pages to files of their own, named as the job names them with the options as
  // they are now; empty for the others.
  virtual std::string PictureFileOf(std::int32_t /*Number*/, TPictureFormat /*Format*/) const { return {}; }

  // The files the last job wrote completely and left in place, in the order they were finished,
  // as the filter reports them (NoteFileWritten); the library's writers report every file.
  const std::vector<std::string>& WrittenFiles() const { return Written; }
  // When set, each file is handed over here as the job completes it, instead of being kept for
  // WrittenFiles: a long job then holds no list that grows with its pages.
  std::function<void(const std::string&)> OnFileWritten;

  // What the last job had to tell its user without failing (a limit of the format that changed
  // the output), one message each, in the order they arose.
  const std::vector<std::string>& Warnings() const { return JobWarnings; }

 protected:
  // Reports a file that the job has completed: to OnFileWritten when set, else to WrittenFiles.
  void NoteFileWritten(const std::string& Name) {
    if (OnFileWritten)
      OnFileWritten(Name);
    else
      Written.push_back(Name);
  }
  // Records a warning of the job (see Warnings); a filter gives each kind once a job.
  void Warn(std::string Message) { JobWarnings.push_back(std::move(Message)); }
  // Forget the files and the warnings of the last job; a filter calls them as a job starts.
  void ClearWrittenFiles() { Written.clear(); }
  void ClearWarnings() { JobWarnings.clear(); }

  // The output path given by the engine.
  std::string FileName;
  unsigned Threads = 1;  // see SetThreads

 private:
  std::vector<std::string> Written;
  std::vector<std::string> JobWarnings;
};

inline void TExportFilter::Start(std::int32_t, std::int32_t, const TFont&) {}
inline void TExportFilter::TextOut(double, double, const TFont&, TColor, TAlignment, std::string_view) {}
inline void TExportFilter::LinkOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                                   std::string_view Text, const TLink&) {
  TextOut(X, Y, Font, BGColor, Alignment, Text);
}
inline void TExportFilter::LineOut(double, double, double, double, const TPen&) {}
inline void TExportFilter::BoxOut(double, double, double, double, TColor, const TPen&) {}
inline void TExportFilter::PictureOut(double, double, double, double, const TPicture&) {}

}  // namespace velto
