#include "cli/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/worker_pool.h"
#include "platform/classlib/streams.h"
#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace velto {

namespace {

// In a worker of a batch: the input it exports, which each of its messages names.
std::string WorkerInput;

// The files listed so far.
std::int64_t FilesWritten = 0;
// With -o -: the file list is not written.
bool OutputIsFile = false;

// A message on standard error, or, from a worker, sent to the command, which writes it.
void Message(std::string_view Kind, std::string_view What) {
  std::string line = std::string(Program) + ": " + std::string(Kind) + ": ";
  if (InWorker() && !(What.starts_with(WorkerInput) && What.substr(WorkerInput.size()).starts_with(":")))
    line += WorkerInput + ": ";
  line.append(What);
  line += "\n";
  if (InWorker())
    SendToCommand(TWorkerRecord::wrMessage, line);
  else
    std::cerr << line;
}

}  // namespace

void SetWorkerInput(const std::string& Input) { WorkerInput = Input; }

void Error(std::string_view What) { Message("error", What); }
void Warning(std::string_view What) { Message("warning", What); }

void ListFile(const std::string& File) {
  ++FilesWritten;
  if (InWorker()) {
    SendToCommand(TWorkerRecord::wrFile, File);
    return;
  }
  if (OutputIsFile) return;
  std::cout << File << "\n" << std::flush;
  if (std::cout) return;
  RemoveTemporaryFiles();
  Error(
      "cannot write the list of files to standard output (it was closed): stopped, incomplete files removed");
  std::_Exit(1);
}

std::int64_t FilesListed() { return FilesWritten; }

void StopListingFiles() { OutputIsFile = true; }

bool StandardOutputComplete() {
  std::cout.flush();
  bool ok = static_cast<bool>(std::cout);
  if (std::fflush(stdout) != 0) ok = false;
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) ok = false;
  return ok;
}

int StatusOf(const std::function<int()>& Run) {
  try {
    return Run();
  } catch (const EExportRefused& e) {
    Error(e.what());
    return 2;
  } catch (const ERecordingError& e) {
    Error(e.what());
    return 2;
  } catch (const EOptionError& e) {
    Error(e.what());
    return 2;
  } catch (const std::exception& e) {
    Error(e.what());
    return 1;
  }
}

}  // namespace velto
