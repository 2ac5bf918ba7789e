// Feeds bytes to the recording reader, in the document form or (built with VELTO_FUZZ_STREAM) the
// stream form, and reads every page: each input is either read to its end or refused with an
// ERecordingError, never anything else.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace {
const velto::TOptionRules Rules = velto::RecordingOptionRules();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string input(reinterpret_cast<const char*>(Data), Size);
  try {
#ifdef VELTO_FUZZ_STREAM
    std::istringstream in(input);
    auto source = velto::OpenRecordingStream(in, "fuzz.jsonl", &Rules);
#else
    auto source = velto::OpenRecordingDocument(input, "fuzz.json", &Rules);
#endif
    velto::TRecordingPage page;
    while (source->NextPage(page)) {
      for (const velto::TRecordingRun& run : page.Runs)
        if (run.Font == nullptr) __builtin_trap();  // every run has a font
    }
  } catch (const velto::ERecordingError&) {
  }
  return 0;
}
