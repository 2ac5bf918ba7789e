// Tasks run side by side in worker processes forked from the command, each reporting back to it
// over a pipe, so that the command alone writes standard output and standard error.
//
// Processes, not threads: the module's options are process-wide (a recording's options and --set
// go into the module's options objects), so two exports on threads of one process would mix their
// options. A worker is forked for each task and starts from the command's state: the module's
// options as they were before any recording was read, and the font library the command warmed.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace velto {

// What a worker sends: a file it completed, one whole line for standard error, or the pages its
// export played (a decimal number), for the command's summary.
enum class TWorkerRecord : char { wrFile = 'F', wrMessage = 'M', wrPages = 'P' };

// How a task's worker ended: its exit status, or the signal that ended it (Signal != 0).
struct TWorkerEnd {
  int Status = 0;
  int Signal = 0;
};

// Whether this process is a worker of RunInWorkers.
bool InWorker();

// Sends a record from a worker to the command. When the command is gone, the worker removes its
// incomplete files and exits with status 1.
void SendToCommand(TWorkerRecord Kind, std::string_view Text);

// Runs Task(i) for each i below Count, in order, each in a worker process of its own, at most
// Workers at a time; a task's return value is its worker's exit status. Each record a worker sends
// is handed whole to OnRecord(i, kind, text) in this process as soon as it arrives. Returns how
// each task's worker ended.
std::vector<TWorkerEnd> RunInWorkers(
    std::size_t Count, unsigned Workers, const std::function<int(std::size_t)>& Task,
    const std::function<void(std::size_t, TWorkerRecord, std::string_view)>& OnRecord);

// Sends Signal to every live worker and waits until each has ended. Safe to call from a signal
// handler.
void StopWorkers(int Signal);

// The most workers at a time.
constexpr unsigned MaxWorkers = 1024;

}  // namespace velto
