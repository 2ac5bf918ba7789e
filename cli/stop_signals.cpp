/*
 * One handler serves the command and the workers forked from it: each process removes its own
 * incomplete files, and the command then also ends the workers.
 */
#include "cli/stop_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/standard_output.h"
#include "cli/worker_pool.h"
#include "platform/classlib/streams.h"

namespace velto {

namespace {

extern "C" void OnStopSignal(int Signal) {
  RemoveTemporaryFiles();
  RemoveStandardOutputJob();
  // A worker leaves without a message; SIGINT is 2, so its status is 130.
  if (InWorker()) std::_Exit(128 + Signal);
  // Waits until the workers have ended, so the message below follows their clean-up.
  StopWorkers(Signal);
  const char* message = Signal == SIGINT
                            ? "\nvelto-export: error: interrupted (SIGINT): incomplete files removed\n"
                            : "\nvelto-export: error: terminated (SIGTERM): incomplete files removed\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
  std::_Exit(128 + Signal);
}

}  // namespace

void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velto
