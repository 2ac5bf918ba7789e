// Feeds bytes to the recording reader, in the document form or (built with VELTO_FUZZ_STREAM) the
// stream form, and reads every page: each input is either read to its end or refused with an
// ERecordingError, never anything else. Built with VELTO_FUZZ_FILE, it reads each document twice,
// held whole and from a file in parts, and traps unless both give the same pages, or the same
// message with no page from the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/classlib/file_descriptor.h"
#include "platform/engine/recording/windowed_reader.h"
#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace {
const velto::TOptionRules Rules = velto::RecordingOptionRules();

// The pages a source hands out, each as text, then the message of its fault ("" when none).
std::string Reading(velto::TRecordingSource& Source) {
  std::string s;
  try {
    velto::TRecordingPage page;
    while (Source.NextPage(page)) {
      s += "page\n";
      for (const velto::TRecordingRun& run : page.Runs)
        s += std::to_string(run.X) + " " + std::to_string(run.Y) + " " + run.Text + " " + run.Font->Name +
             " " + std::to_string(run.Background) + "\n";
    }
  } catch (const velto::ERecordingError& e) {
    s += std::string("fault ") + e.what();
  }
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string input(reinterpret_cast<const char*>(Data), Size);
#ifdef VELTO_FUZZ_FILE
  std::string whole;
  try {
    whole =
        Reading(*velto::OpenRecordingDocument(input, "fuzz.json", &Rules, velto::TTextEncoding::Windows1252));
  } catch (const velto::ERecordingError& e) {
    whole = std::string("fault ") + e.what();
  }
  velto::TFileDescriptor file(::memfd_create("fuzz.json", MFD_CLOEXEC));
  if (!file.IsOpen() || !velto::WriteFully(file.Get(), input.data(), input.size())) return 0;
  std::string parts;
  try {
    parts = Reading(*velto::recording::OpenDocumentFile("fuzz.json", std::move(file), &Rules,
                                                        velto::TTextEncoding::Windows1252, 2));
  } catch (const velto::ERecordingError& e) {
    parts = std::string("fault ") + e.what();
  }
  const std::size_t fault = whole.find("fault ");
  const std::string expected = fault == std::string::npos ? whole : whole.substr(fault);
  if (parts != expected) __builtin_trap();
  return 0;
#endif
  try {
#ifdef VELTO_FUZZ_STREAM
    std::istringstream in(input);
    auto source = velto::OpenRecordingStream(in, "fuzz.jsonl", &Rules, velto::TTextEncoding::Windows1252);
#else
    auto source = velto::OpenRecordingDocument(input, "fuzz.json", &Rules, velto::TTextEncoding::Windows1252);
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
