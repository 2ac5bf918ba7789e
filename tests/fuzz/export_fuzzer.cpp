// Plays a recording (document form) through one writer, VELTO_FUZZ_FORMAT, into a temporary folder,
// as the command does (texts in UTF-8): every input is either exported, refused as bad input
// (ERecordingError, EOptionError) or stopped by the writer with one of the library's exceptions (a limit, a
// position out of range). Anything else, a crash or a sanitizer report, is a finding; so is, for the
// workbook, a part that is not well-formed XML.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef VELTO_FUZZ_XML_PARTS
#include "workbook_parts.h"
#endif

#include "core/text_encoding.h"
#include <velto/driver.h>
#include <velto/filter_library.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>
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

#ifdef VELTO_FUZZ_XML_PARTS
// Every part of the workbook File is well-formed XML: a reader stops at the first fault.
void CheckXMLParts(const std::string& File) {
  std::string zip, error;
  if (std::FILE* f = std::fopen(File.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) zip.append(buffer, n);
    std::fclose(f);
  }
  const std::vector<velto::fuzz::TZipPart> parts = velto::fuzz::ReadZipParts(zip, error);
  if (parts.empty()) {
    std::fprintf(stderr, "the workbook %s is not a zip archive: %s\n", File.c_str(), error.c_str());
    std::abort();
  }
  for (const velto::fuzz::TZipPart& part : parts)
    if (!velto::fuzz::IsWellFormedXML(part.Bytes, error)) {
      std::fprintf(stderr, "the part %s of the workbook is not well-formed XML: %s\n", part.Name.c_str(),
                   error.c_str());
      std::abort();
    }
}
#endif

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
    auto source = velto::OpenRecordingDocument(input, "fuzz.json", &Rules, velto::TTextEncoding::Utf8);
    const velto::TRecordingHeader& header = source->Header();
    if (IsImageFormat() && (header.PaperWidth > MaxImagePaper || header.PaperHeight > MaxImagePaper))
      return 0;
    for (const velto::TRecordingOption& o : header.Options)
      velto::SetOption(o.Format + "." + o.Field, o.Value);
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
#ifdef VELTO_FUZZ_XML_PARTS
    for (const std::string& file : filter->WrittenFiles()) CheckXMLParts(file);
#endif
  } catch (const velto::ERecordingError&) {
  } catch (const velto::EOptionError&) {
  }
  velto::DestroyVeltoFilters();  // the next input starts from the default options
  EmptyFolder();
  return 0;
}
