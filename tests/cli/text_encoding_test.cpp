// A report whose texts all fit in Windows-1252 gives the same files whether the module takes its
// texts in Windows-1252 or in UTF-8, in every format.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "bench/ledger_workload.h"
#include "cli/sample_report.h"
#include "core/text_encoding.h"
#include "support/test_support.h"
#include <velto/driver.h>
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

// Every file that the nine formats write for the recording Json, by path within the output
// folder, the texts taken in Encoding (the recording's UTF-8 converted to Windows-1252 for it).
std::map<std::string, std::string> ExportAll(const std::string& Json, TTextEncoding Encoding) {
  TTempDir dir;
  SetTextEncoding(Encoding);
  const TOptionRules rules = RecordingOptionRules();
  auto source = OpenRecordingDocument(Json, "report", &rules, Encoding);
  for (const TRecordingOption& o : source->Header().Options) SetOption(o.Format + "." + o.Field, o.Value);
  SetOption("pdf.creationdate", "20261224");
  SetOption("xlsx.creationdate", "20261224");  // the workbook records when it was written
  std::vector<std::unique_ptr<TExportFilter>> filters;
  std::vector<TDriverJob> jobs;
  for (const TModuleFormat& f : ModuleFormats()) {
    fs::create_directory(dir.Path() / f.Format.Token);
    filters.push_back(f.Class.Create(dir.File(std::string(f.Format.Token) + "/report." +
                                              std::string(f.Format.Extension))));
    jobs.emplace_back().Filter = filters.back().get();
  }
  TDriver(*source).Play(jobs);
  SetTextEncoding(TTextEncoding::Windows1252);
  for (const TDriverJob& job : jobs) EXPECT_TRUE(job.Finished) << job.Error;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir.Path()).string()] = test::ReadFile(entry.path().string());
  return files;
}

TEST(TextEncoding, ReportsThatFitWindows1252GiveTheSameFilesInBothEncodings) {
  TTempDir dir;
  WriteLedgerRecording(dir.File("ledger.json"), 3);
  // Windows-1252 beyond ASCII in run texts, font names and the options that reach the files.
  const std::string accents = R"({"fonts": {"cafe": {"name": "Café Sans", "size": 11, "style": ["bold"]}},
    "options": {"html": {"title": "Müller & Söhne — Straße"}, "css2": {"nextlinktext": "Suivant »"},
                "pdf": {"title": "Prix en €", "author": "Zoë Brontë", "keywords": "naïve, façade"}},
    "pages": [{"runs": [{"x": 100, "y": 100, "text": "Café € 1.250,00 — «Œuvre» ‰ ™ Ÿ", "font": "cafe"},
                        {"x": 1900, "y": 100, "text": "Ñandú ¿sí?", "align": "right"}]}]})";
  const std::pair<const char*, std::string> reports[] = {
      {"sample", std::string(SampleReport())},
      {"ledger", test::ReadFile(dir.File("ledger.json"))},
      {"accents", accents}};
  for (const auto& [name, json] : reports) {
    SCOPED_TRACE(name);
    const auto engine = ExportAll(json, TTextEncoding::Windows1252);
    const auto utf8 = ExportAll(json, TTextEncoding::Utf8);
    EXPECT_GE(engine.size(), 9u);
    ASSERT_EQ(engine.size(), utf8.size());
    for (const auto& [file, bytes] : engine) {
      ASSERT_TRUE(utf8.count(file)) << file;
      EXPECT_TRUE(test::SameBytes(utf8.at(file), bytes)) << file;
    }
  }
}

}  // namespace
}  // namespace velto
