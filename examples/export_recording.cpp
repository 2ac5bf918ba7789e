// Reads a report recording (see README, "Recording format") and exports it to PDF, with the
// options the recording gives; prints the files written, one a line, and the job's warnings.
//   c++ export_recording.cpp $(pkg-config --cflags --libs veltofilters)
//   ./a.out invoice.json invoice.pdf
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <velto/velto.h>

int main(int argc, char** argv) {
  using namespace velto;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RECORDING OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    // The recording's options must be options of the library's formats, with values they take.
    const TOptionRules rules = RecordingOptionRules();
    std::unique_ptr<TRecordingSource> recording = OpenRecording(argv[1], &rules);
    for (const TRecordingOption& option : recording->Header().Options)
      SetOption(option.Format + "." + option.Field, option.Value);

    std::unique_ptr<TExportFilter> pdf = FindModuleFormat("pdf")->Class.Create(argv[2]);
    std::vector<TDriverJob> jobs(1);
    jobs[0].Filter = pdf.get();
    TDriver(*recording).Play(jobs);
    if (!jobs[0].Finished) {
      std::fprintf(stderr, "%s: %s\n", argv[2], jobs[0].Error.c_str());
      return 1;
    }
    for (const std::string& warning : pdf->Warnings()) std::fprintf(stderr, "%s\n", warning.c_str());
    for (const std::string& file : pdf->WrittenFiles()) std::puts(file.c_str());
    return 0;
  } catch (const Exception& e) {  // a recording that cannot be read (ERecordingError), a bad option
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
