// Plays a recording (document form) through one writer, VELTO_FUZZ_FORMAT, into a temporary folder,
// as the command does (texts in UTF-8): every input is either exported, refused as bad input
// (ERecordingError, EOptionError) or stopped by the writer with one of the library's exceptions (a limit, a
// position out of range). Anything else, a crash or a sanitizer report, is a finding; so is a file
// written by a job that succeeded which is not a valid file of its format or lacks a run's text as
// the format holds it (output_checks.h).
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_encoding.h"
#include "output_checks.h"
#include <velto/driver.h>
#include <velto/filter_library.h>
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>
#include <velto/sheet_options.h>
#include <velto/velto_options.h>

namespace fs = std::filesystem;

namespace {

const velto::TOptionRules Rules = velto::RecordingOptionRules();

// Pictures are drawn at 96 pixels per inch; keep each run fast by skipping papers beyond about
// 2000 x 2000 pixels. The writers' own size limits are covered by their tests.
constexpr std::int32_t MaxImagePaper = 5300;  // tenths of a millimetre

const velto::TExportFilterClass& FilterClass() {
  static const velto::TExportFilterClass* c = velto::ExportFilterLibrary.FindByName(VELTO_FUZZ_FORMAT);
  if (c == nullptr) std::abort();
  return *c;
}

const fs::path& Folder() {
  static fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "velto-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

void EmptyFolder() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Folder(), ec)) fs::remove_all(entry.path(), ec);
}

// job.<extension in lower case>: the bitmap writer picks its picture type by the extension.
std::string JobFileName() {
  std::string name = "job." + std::string(FilterClass().Extension);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// What the recording gave the writer: every run's text in UTF-8 and the control characters in the
// texts (runs and options).
velto::fuzz::TExportGiven ReadGiven(const std::string& Input) {
  velto::fuzz::TExportGiven given;
  auto source = velto::OpenRecordingDocument(Input, "fuzz.json", &Rules, velto::TTextEncoding::Utf8);
  auto controls = [&](std::string_view Text) {
    for (char c : Text)
      if (static_cast<unsigned char>(c) < 0x20 && given.Controls.find(c) == std::string::npos)
        given.Controls += c;
  };
  for (const velto::TRecordingOption& o : source->Header().Options) controls(o.Value);
  velto::TRecordingPage page;
  while (source->NextPage(page)) {
    for (const velto::TRecordingRun& run : page.Runs) {
      if (!run.Text.empty()) given.Texts.push_back(run.Text);
      controls(run.Text);
    }
    page.Clear();
  }
  given.PaperWidth = source->Header().PaperWidth;
  given.PaperHeight = source->Header().PaperHeight;
  return given;
}

// The web pages' title and link texts, the host's own HTML, as the pages write them.
std::vector<std::string> HostHTML() {
  const velto::TVeltoOptions& o = velto::VeltoFilters();
  std::vector<std::string> texts;
  for (const std::string* t :
       {&o.HTMLOptions->Title, &o.HTMLOptions->PrevLinkText, &o.HTMLOptions->NextLinkText,
        &o.CSS2Options->Title, &o.CSS2Options->PrevLinkText, &o.CSS2Options->NextLinkText})
    texts.push_back(velto::fuzz::HostHTMLText(*t));
  return texts;
}

// Whether the job's worksheet options may turn a text into a number or date cell.
bool NumbersOn() {
  const velto::TModuleFormat* format = velto::FindModuleFormat(FilterClass());
  auto* sheet = dynamic_cast<const velto::TSheetOptions*>(&format->Format.ModuleOptions());
  return sheet != nullptr && sheet->Numbers != velto::TNumberStyle::None;
}

bool IsImageFormat() {
  std::string_view ext = FilterClass().Extension;
  return ext == "BMP" || ext == "JPG" || ext == "PNG";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string input(reinterpret_cast<const char*>(Data), Size);
  std::string jobFile = (Folder() / JobFileName()).string();
  try {
    // Texts in UTF-8, as the command hands them over.
    static const bool utf8 = (velto::SetTextEncoding(velto::TTextEncoding::Utf8), true);
    (void)utf8;
    velto::fuzz::TExportGiven given = ReadGiven(input);
    auto source = velto::OpenRecordingDocument(input, "fuzz.json", &Rules, velto::TTextEncoding::Utf8);
    const velto::TRecordingHeader& header = source->Header();
    if (IsImageFormat() && (header.PaperWidth > MaxImagePaper || header.PaperHeight > MaxImagePaper))
      return 0;
    for (const velto::TRecordingOption& o : header.Options)
      velto::SetRecordedOption(o.Format + "." + o.Field, o.Value);
    std::unique_ptr<velto::TExportFilter> filter = FilterClass().Create(jobFile);
    std::vector<velto::TDriverJob> jobs(1);
    jobs[0].Filter = filter.get();
    velto::TDriver driver(*source);
    driver.Play(jobs);
    // A writer may stop a job (a limit, a picture it cannot save), but its message names the file.
    if (jobs[0].Failed && jobs[0].Error.find(Folder().string()) == std::string::npos) {
      std::fprintf(stderr, "the failed job's message names no file: %s\n", jobs[0].Error.c_str());
      std::abort();
    }
    // Every file listed as written is there.
    for (const std::string& file : filter->WrittenFiles())
      if (!fs::is_regular_file(file)) {
        std::fprintf(stderr, "a file listed as written is missing: %s\n", file.c_str());
        std::abort();
      }
    if (!jobs[0].Failed) {
      given.HostHTML = HostHTML();
      given.NumbersOn = NumbersOn();
      if (std::string e = velto::fuzz::CheckExport(VELTO_FUZZ_FORMAT, filter->WrittenFiles(), given);
          !e.empty()) {
        std::fprintf(stderr, "%s: %s\n", VELTO_FUZZ_FORMAT, e.c_str());
        std::abort();
      }
    }
  } catch (const velto::ERecordingError&) {
  } catch (const velto::EOptionError&) {
  }
  velto::DestroyVeltoFilters();  // the next input starts from the default options
  EmptyFolder();
  return 0;
}
