// What identifies a format: the name programs give it, the engine's texts for it, its options and
// the options object its writer reads. Each writer class holds its descriptor as its static member
// Format; the registry's list of writers is the one list of formats.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <velto/filter_options.h>

namespace velto {

// How the capture hands a page to its writer's ProcessBand.
enum class TPageReplay : std::uint8_t {
  // One band per line (runs within 20 µm of the line's first run's top), the lines from the top
  // down and the runs of a line from left to right: for formats that lay text out in rows.
  prByLine,
  // The whole page as one band, its runs in the order the engine drew them, unsorted: for formats
  // that draw at each run's own position, where a later run covers an earlier one.
  prAsDrawn,
};

// A copy of options object Options of class T, for CopyOptions.
template <class T>
std::unique_ptr<TVeltoFilterOptions> CopyOptionsOf(const TVeltoFilterOptions& Options) {
  return std::make_unique<T>(static_cast<const T&>(Options));
}

struct TFormatDescriptor {
  std::string_view Token;        // the name programs use: "html" in velto-export -f and in recordings
  std::string_view FilterName;   // the engine's name of the writer: "HTML File"
  std::string_view Description;  // the engine's description, shown in its save dialog
  std::string_view Extension;    // the engine's file extension, without the dot: "HTM"
  std::span<const TOptionField> Options = {};         // the options programs set by name; empty for none
  TVeltoFilterOptions& (*ModuleOptions)() = nullptr;  // the module's options object of the format
  // A copy of the module's options (CopyOptionsOf the options class): each filter reads its own,
  // copied when it is created.
  std::unique_ptr<TVeltoFilterOptions> (*CopyOptions)(const TVeltoFilterOptions&) = nullptr;
  // The writer writes a file per page beside the job file and never the job file itself, which it
  // neither creates nor truncates.
  bool PageFiles = false;
  // What to tell a user whose job had no page with text, when the file it leaves is one that some
  // readers refuse; empty when such a file is as good as any.
  std::string_view NoPagesWarning = {};
  TPageReplay Replay = TPageReplay::prByLine;  // how each page reaches ProcessBand
};

}  // namespace velto
