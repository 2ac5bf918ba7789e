/*
 * Turns format names into export filters, plays one recording through them and collects what each
 * came to. Export sets the options before PlanJobs creates the filters, since a filter's names and
 * output depend on them, and settles names and folders before the driver plays a page. The plans
 * own the filters; the driver's jobs only point at them, in the same order, and both are read
 * again for the outcome. Trouble before playing leaves as an exception, while a failed job or a
 * bad recording is told in the outcome.
 */
#include "registry/export_run.h"

#include <algorithm>
#include <filesystem>

#include "platform/classlib/text_routines.h"
#include "platform/engine/read_ahead_source.h"
#include "registry/job_names.h"
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>
#include <velto/velto_options.h>

namespace velto {

namespace fs = std::filesystem;

// Gives one item more than there are commas: "pdf,,html" yields "pdf", "" and "html", and an empty
// List yields one empty item, which ParseFormats refuses.
std::vector<std::string> SplitFormatList(std::string_view List) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = List.find(',', start);
    items.emplace_back(
        List.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

std::vector<TFormat> ParseFormats(const std::vector<std::string>& Names, std::string_view EmptyName,
                                  bool& All) {
  std::vector<TFormat> formats;
  All = false;
  for (const std::string& name : Names) {
    std::string_view item = name;
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // Only spaces were trimmed above, so an item of spaces alone is refused here, while a tab
    // stays part of the name.
    if (item.empty()) throw EExportRefused(std::string(EmptyName) + ": expected " + RegisteredList());
    if (SameText(item, "all")) {
      // The loop goes on after "all", so a wrong name behind it is still refused.
      All = true;
      continue;
    }
    const TExportFilterClass* c = FindRegistered(item);
    if (!c)
      throw EExportRefused("unknown format \"" + std::string(item) + "\": expected " + RegisteredList());
    // Repeats are found by class, not by spelling: "pdf,PDF" gives one format, in the place of the
    // first.
    if (std::none_of(formats.begin(), formats.end(), [&](const TFormat& f) { return f.Class == c; }))
      formats.push_back({TokenOf(*c), c});
  }
  if (All) formats = RegisteredFormats();
  return formats;
}

// Only the last extension goes: "in/a.tar.gz" gives "a.tar". A path ending in a slash has no file
// name and gives "report".
std::string StemOf(const std::string& Input) {
  std::string stem = Input == "-" ? "report" : fs::path(Input).stem().string();
  return stem.empty() ? "report" : stem;
}

void ApplyOptions(const TRecordingHeader& Header, const std::vector<TSetting>& Settings) {
  // Later calls replace earlier values, so the recording's options must go first. Nothing is
  // rolled back if one of them raises.
  for (const TRecordingOption& o : Header.Options) SetPlainOption(o.Format + "." + o.Field, o.Value, true);
  for (const TSetting& s : Settings) SetPlainOption(s.Key, s.Value);
}

// Looks at the jobs alone: a bad recording is in InputError, which a caller has to test
// separately.
bool TRunOutcome::Failed() const {
  return std::any_of(Jobs.begin(), Jobs.end(), [](const TJobOutcome& j) { return !j.Failure.empty(); });
}

std::string TRunOutcome::Failures() const {
  std::string failures;
  for (const TJobOutcome& job : Jobs)
    if (!job.Failure.empty()) failures += (failures.empty() ? "" : "\n") + job.Failure;
  return failures;
}

std::unique_ptr<TRecordingSource> TExportRun::OpenFile(const std::string& Input) const {
  std::unique_ptr<TRecordingSource> source =
      OpenRecording(Input, &OptionRules, TTextEncoding::Utf8, Run.Threads);
  std::error_code ec;
  // A pipe or device is not a regular file and keeps the plain source. With ec, a failing status
  // query counts as not regular instead of throwing.
  if (Input != "-" && fs::is_regular_file(Input, ec))
    source = std::make_unique<TReadAheadSource>(std::move(source));
  return source;
}

void TExportRun::SetOptions(const TRecordingHeader& Header) const {
  ApplyOptions(Header, Run.Settings);
  // Comes last so that it overrides a usefilename from the recording or the settings.
  if (Run.PagesByJobFile) NamePagesByJobFile();
}

namespace {
// Whether Key names an option of yes or no.
bool OptionExists(const std::string& Key) {
  // Tries the value without setting it; an option that refuses "yes" counts as absent.
  try {
    CheckOption(Key, "yes");
    return true;
  } catch (const EOptionError&) {
    return false;
  }
}
}  // namespace

void TExportRun::NamePagesByJobFile() const {
  for (const TFormat& f : Run.Formats)
    if (std::string key = std::string(f.Token) + ".usefilename"; OptionExists(key)) SetOption(key, "yes");
}

std::vector<TPlannedJob> TExportRun::PlanJobs(const TRunInput& Input) const {
  std::vector<TPlannedJob> jobs;
  for (const TFormat& f : Run.Formats) {
    TPlannedJob job{f, {}, nullptr};
    std::string file = Input.Stem + "." + LowerExtension(*f.Class);
    // With stem "a", format pdf and Output "out", several formats give "out/pdf/a.pdf", but a
    // single one writes to "out" itself. With Output empty these are "pdf/a.pdf" and "a.pdf".
    if (!Run.Several)
      job.FileName = Input.Output.empty() ? file : Input.Output;
    else
      job.FileName =
          ((Input.Output.empty() ? fs::path(f.Token) : fs::path(Input.Output) / f.Token) / file).string();
    job.Filter = f.Class->Create(job.FileName);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

namespace {
void CheckNamesOf(const std::vector<std::pair<const TRunInput*, std::vector<TPlannedJob>>>& Inputs,
                  bool NamesOneALine) {
  std::vector<TJobNames> names;
  std::vector<std::string> files;
  for (const auto& [input, jobs] : Inputs) {
    // The names come from the filters themselves, so the options must be set before the jobs are
    // planned.
    for (const TPlannedJob& job : jobs) names.push_back(NamesOf(job.Format.Token, *job.Filter, input->Name));
    if (input->IsFile) files.push_back(input->Name);
  }
  CheckJobNames(names, files, NamesOneALine);
}
}  // namespace

void TExportRun::CheckNames(const std::vector<TRunInput>& Inputs) const {
  std::vector<std::pair<const TRunInput*, std::vector<TPlannedJob>>> planned;
  // These filters serve only to tell their names and are dropped on return; Export plans its own.
  for (const TRunInput& input : Inputs) planned.emplace_back(&input, PlanJobs(input));
  CheckNamesOf(planned, Run.NamesOneALine);
}

TRunOutcome TExportRun::Export(TRecordingSource& Source, const TRunInput& Input,
                               const TRunEvents& Events) const {
  TCreatedFolders folders;  // declared first: it outlives the jobs whose files are in its folders
  TRunOutcome outcome;      // and this the filters, which hand it their files
  SetOptions(Source.Header());
  std::vector<TPlannedJob> plans = PlanJobs(Input);
  if (Run.CheckNames) {
    std::vector<std::pair<const TRunInput*, std::vector<TPlannedJob>>> planned;
    // The plans own their filters and cannot be copied, so they are moved in for the check and
    // back out: the filters checked are the ones played.
    planned.emplace_back(&Input, std::move(plans));
    CheckNamesOf(planned, Run.NamesOneALine);
    plans = std::move(planned[0].second);
  }
  for (const TPlannedJob& plan : plans)
    if (fs::path dir = fs::path(plan.FileName).parent_path(); !dir.empty()) {
      try {
        folders.Create(dir);
      } catch (const Exception& e) {
        throw EExportFolder(e.what());
      }
    }
  // The folders exist by now; a refusal here unwinds through TCreatedFolders, which takes away
  // those it made and can lock, if still empty.
  if (Run.JobFilesProblem) {
    std::vector<std::string> files;
    for (const TPlannedJob& plan : plans) files.push_back(plan.FileName);
    if (std::string problem = Run.JobFilesProblem(files); !problem.empty()) throw EExportRefused(problem);
  }

  std::vector<TDriverJob> jobs;
  for (TPlannedJob& plan : plans) {
    jobs.emplace_back().Filter = plan.Filter.get();
    plan.Filter->SetThreads(Run.Threads);
    // Each file is handed over as soon as it is complete: a long report holds no list of its pages,
    // and what a stopped export completed has been told.
    if (Events.OnFileWritten)
      plan.Filter->OnFileWritten = Events.OnFileWritten;
    else
      plan.Filter->OnFileWritten = [&outcome](const std::string& File) { outcome.Files.push_back(File); };
  }
  TDriver driver(Source);
  driver.OnProgress = Events.OnProgress;
  try {
    driver.Play(jobs);
  } catch (const ERecordingError& e) {
    outcome.InputError = e.what();
  }
  // The fallback handler refers to the local outcome, so it is detached before outcome is
  // returned.
  for (TPlannedJob& plan : plans) plan.Filter->OnFileWritten = nullptr;

  // Every format of a run is the module's, whose writers report each file they complete.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TPlannedJob& plan = plans[i];
    const TDriverJob& job = jobs[i];
    TJobOutcome& told = outcome.Jobs.emplace_back();
    told.Token = plan.Format.Token;
    told.FileName = plan.FileName;
    told.Finished = job.Finished;
    if (job.Failed) told.Failure = std::string(plan.Format.Token) + ": " + job.Error;
    // An unfinished job keeps its failure text but gives no warnings.
    if (!job.Finished) continue;
    for (const std::string& w : plan.Filter->Warnings()) told.Warnings.push_back(plan.FileName + ": " + w);
    const TModuleFormat* format = FindModuleFormat(*plan.Format.Class);
    // The count is the driver's, for the whole recording, so each finished format that has such a
    // warning gets it.
    if (format && !format->Format.NoPagesWarning.empty() && driver.PagesWithRuns() == 0)
      told.Warnings.push_back(plan.FileName + ": " + std::string(format->Format.NoPagesWarning));
  }
  return outcome;
}

}  // namespace velto
