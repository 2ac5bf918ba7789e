// What the command tells: its messages on standard error, the list of files written on standard
// output (from a worker of a batch, both sent to the command), and the exit status of a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "registry/export_run.h"

namespace velto {

constexpr std::string_view Program = "velto-export";

// A bad command line.
class EUsage : public EExportRefused {
 public:
  using EExportRefused::EExportRefused;
};

// In a worker of a batch: the input it exports, which each of its messages names.
void SetWorkerInput(const std::string& Input);

// "velto-export: error: What" (or warning) on standard error, or, from a worker, sent to the
// command, which writes it.
void Error(std::string_view What);
void Warning(std::string_view What);

// Lists a completed file on standard output at once. When standard output is closed (the reader
// of a pipe went away), nothing more can be told: the run stops, removing its incomplete files.
void ListFile(const std::string& File);
// The files listed so far, for the progress line.
std::int64_t FilesListed();
// With -o -: standard output carries the file itself, and the file list is not written.
void StopListingFiles();

// Whether everything written to standard output reached it: flushed, and the descriptor closed
// without an error (a full disk or a closed pipe shows only there).
bool StandardOutputComplete();

// The exit status of Run, or of the exception that ended it, which is told: 2 for bad usage or a
// bad recording or option, 1 for any other failure.
int StatusOf(const std::function<int()>& Run);

}  // namespace velto
