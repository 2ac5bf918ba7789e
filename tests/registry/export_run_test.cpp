// The export run that the command and the Python module present: what its outcome tells, and the
// names it refuses before anything is written.
#include "registry/export_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include <velto/recording_reader.h>
#include <velto/text_encoding.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

const char* const Page = R"({"runs": [{"x": 100, "y": 100, "text": "one"}]})";

// The message of the EExportRefused that Call raises; "(not refused)" when it raises none.
template <class F>
std::string RefusalOf(F Call) {
  try {
    Call();
  } catch (const EExportRefused& e) {
    return e.what();
  }
  return "(not refused)";
}

TRunSettings SettingsOf(const std::string& List) {
  TRunSettings settings;
  bool all = false;
  settings.Formats = ParseFormats(SplitFormatList(List), "empty", all);
  settings.Several = all || settings.Formats.size() > 1;
  return settings;
}

// Exports the recording document Json through Run, its files in Output.
TRunOutcome ExportDocument(const TExportRun& Run, std::string Json, const std::string& Output,
                           const TRunEvents& Events = {}) {
  auto source = OpenRecordingDocument(std::move(Json), "<recording>", &Run.Rules(), TTextEncoding::Utf8);
  return Run.Export(*source, {.Name = "<recording>", .IsFile = false, .Stem = "report", .Output = Output},
                    Events);
}

TEST(ExportRun, ParsesFormatListsAsTheCommandAndTheModuleTakeThem) {
  auto tokens = [](const std::string& List) {
    std::vector<std::string_view> names;
    for (const TFormat& f : SettingsOf(List).Formats) names.push_back(f.Token);
    return names;
  };
  EXPECT_EQ(tokens(" PDF ,html,pdf"),
            (std::vector<std::string_view>{"pdf", "html"}));  // case, spaces, repeats
  EXPECT_EQ(tokens("rtf,all").size(), RegisteredFormats().size());
  EXPECT_EQ(tokens("rtf,all").front(), RegisteredFormats().front().Token);  // all: in registration order
  EXPECT_EQ(RefusalOf([&] { SettingsOf("pdf,,html"); }), "empty: expected " + RegisteredList());
  EXPECT_EQ(RefusalOf([&] { SettingsOf("pdf,nope"); }),
            "unknown format \"nope\": expected " + RegisteredList());
}

TEST(ExportRun, TellsEachJobAndTheBadRecordingAfterWhatTheJobsCameTo) {
  DestroyVeltoFilters();
  TTempDir dir;
  const std::string out = dir.File("out");
  fs::create_directories(out + "/pdf/report.pdf");  // a folder where the PDF goes
  const TExportRun run(SettingsOf("html,pdf"));
  // Two good pages, then one that is not a page.
  const TRunOutcome outcome =
      ExportDocument(run, std::string(R"({"pages": [)") + Page + "," + Page + R"(, 7]})", out);
  // The page files completed before the bad page was met, in the order they were completed: the
  // driver reads the next page before it ends one (to tell the last page with runs).
  EXPECT_EQ(outcome.Files, std::vector<std::string>{out + "/html/RPT0001.HTM"});
  ASSERT_EQ(outcome.Jobs.size(), 2u);
  EXPECT_EQ(outcome.Jobs[0].Token, "html");
  EXPECT_FALSE(outcome.Jobs[0].Finished);
  EXPECT_EQ(outcome.Jobs[0].Failure, "");
  EXPECT_EQ(outcome.Jobs[1].Failure.rfind("pdf: ", 0), 0u) << outcome.Jobs[1].Failure;
  EXPECT_NE(outcome.Jobs[1].Failure.find(out + "/pdf/report.pdf"), std::string::npos);
  EXPECT_TRUE(outcome.Failed());
  EXPECT_EQ(outcome.Failures(), outcome.Jobs[1].Failure);
  EXPECT_EQ(outcome.InputError.rfind("<recording>:", 0), 0u) << outcome.InputError;
}

TEST(ExportRun, HandsEachFileOverAsItIsCompleteAndWarnsOfAnEmptyReport) {
  DestroyVeltoFilters();
  TTempDir dir;
  const TExportRun run(SettingsOf("pdf"));
  std::vector<std::string> handed;
  TRunEvents events;
  events.OnFileWritten = [&](const std::string& File) { handed.push_back(File); };
  const TRunOutcome outcome = ExportDocument(run, R"({"pages": [{"runs": []}]})", dir.File("e.pdf"), events);
  EXPECT_EQ(handed, std::vector<std::string>{dir.File("e.pdf")});
  EXPECT_TRUE(outcome.Files.empty());
  ASSERT_EQ(outcome.Jobs.size(), 1u);
  EXPECT_TRUE(outcome.Jobs[0].Finished);
  ASSERT_EQ(outcome.Jobs[0].Warnings.size(), 1u);
  EXPECT_EQ(outcome.Jobs[0].Warnings[0].rfind(dir.File("e.pdf") + ": ", 0), 0u);
  EXPECT_FALSE(outcome.Failed());
}

TEST(ExportRun, RefusesNamesBeforeAnythingIsWritten) {
  DestroyVeltoFilters();
  TTempDir dir;
  const std::string recording = std::string(R"({"pages": [)") + Page + "]}";
  {
    // A name with a line break: refused where the caller lists names one a line.
    const TExportRun run(SettingsOf("rtf"));
    EXPECT_NE(RefusalOf([&] { ExportDocument(run, recording, dir.File("a\nb.rtf")); }), "(not refused)");
    TRunSettings settings = SettingsOf("rtf");
    settings.NamesOneALine = false;
    const TExportRun listed(std::move(settings));
    EXPECT_EQ(ExportDocument(listed, recording, dir.File("a\nb.rtf")).Files,
              std::vector<std::string>{dir.File("a\nb.rtf")});
  }
  {
    // The caller's own refusal of the job files comes before the first page, and the folders made
    // for them go again.
    TRunSettings settings = SettingsOf("pdf");
    settings.JobFilesProblem = [](const std::vector<std::string>& Files) { return "no: " + Files[0]; };
    const TExportRun run(std::move(settings));
    EXPECT_EQ(RefusalOf([&] { ExportDocument(run, recording, dir.File("new/x.pdf")); }),
              "no: " + dir.File("new/x.pdf"));
    EXPECT_FALSE(fs::exists(dir.File("new")));
  }
  {
    // The page files of two recordings meet: a's page 10001 is a1's page 1.
    TRunSettings settings = SettingsOf("html");
    settings.PagesByJobFile = true;
    const TExportRun run(std::move(settings));
    run.NamePagesByJobFile();
    const std::string a = dir.File("a.json"), a1 = dir.File("a1.json");
    EXPECT_EQ(RefusalOf([&] {
                run.CheckNames({{.Name = a, .Stem = "a", .Output = dir.File("a.htm")},
                                {.Name = a1, .Stem = "a1", .Output = dir.File("a1.htm")}});
              }),
              "html: " + a + " and " + a1 + " would both write \"" + dir.File("a10001.htm") +
                  "\" (page 10001 of " + a + ", page 1 of " + a1 + "): rename one of them");
  }
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"a\nb.rtf"});
}

// The web pages' picture files are names a job writes too: b's first PNG picture is b_0001.png,
// which is also page 1 of the pages named after b_.png.
TEST(ExportRun, RefusesAPictureFileThatAnotherJobWrites) {
  DestroyVeltoFilters();
  TTempDir dir;
  TRunSettings settings = SettingsOf("html");
  settings.PagesByJobFile = true;
  const TExportRun run(std::move(settings));
  run.NamePagesByJobFile();
  const std::string b = dir.File("b.json"), b_ = dir.File("b_.json");
  EXPECT_EQ(RefusalOf([&] {
              run.CheckNames({{.Name = b, .Stem = "b", .Output = dir.File("b.htm")},
                              {.Name = b_, .Stem = "b_", .Output = dir.File("b_.png")}});
            }),
            "html: " + b_ + " and " + b + " would both write \"" + dir.File("b_0001.png") + "\" (page 1 of " +
                b_ + ", picture 1 of " + b + "): rename one of them");
  EXPECT_EQ(RefusalOf([&] {
              run.CheckNames({{.Name = b, .Stem = "b", .Output = dir.File("b.htm")},
                              {.Name = b_, .Stem = "b_", .Output = dir.File("b_.jpg")}});
            }),
            "html: " + b_ + " and " + b + " would both write \"" + dir.File("b_0001.jpg") + "\" (page 1 of " +
                b_ + ", picture 1 of " + b + "): rename one of them");
  // Pages and pictures of names that do not meet.
  EXPECT_EQ(RefusalOf([&] {
              run.CheckNames({{.Name = b, .Stem = "b", .Output = dir.File("b.htm")},
                              {.Name = b_, .Stem = "b_", .Output = dir.File("b_.htm")}});
            }),
            "(not refused)");
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
}  // namespace velto
