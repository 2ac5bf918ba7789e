#include "cli/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/classlib/streams.h"

namespace velto {

namespace {

// The live workers' process ids, in fixed memory so that a signal handler can stop them; changed
// only while SIGINT and SIGTERM are blocked.
volatile pid_t LiveWorkers[MaxWorkers];

// In a worker: the pipe to the command.
volatile int CommandPipe = -1;

// SIGINT and SIGTERM blocked for the life of the object.
class TStopSignalsBlocked {
 public:
  TStopSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &set, &Old);
  }
  ~TStopSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &Old, nullptr); }
  TStopSignalsBlocked(const TStopSignalsBlocked&) = delete;
  TStopSignalsBlocked& operator=(const TStopSignalsBlocked&) = delete;

 private:
  sigset_t Old;
};

// A record on the pipe: its kind, its length (4 bytes, little-endian) and its text.
constexpr std::size_t RecordHead = 5;

bool WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    ssize_t n = ::write(Fd, Data, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data += n;
    Size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A worker as the command sees it.
struct TWorker {
  pid_t Pid = 0;
  int Pipe = -1;
  std::size_t Task = 0;
  std::string Received;  // bytes of records not yet whole
};

// Hands each whole record in Worker.Received to OnRecord and keeps the rest.
void HandOnRecords(TWorker& Worker,
                   const std::function<void(std::size_t, TWorkerRecord, std::string_view)>& OnRecord) {
  std::size_t at = 0;
  while (Worker.Received.size() - at >= RecordHead) {
    const auto* head = reinterpret_cast<const unsigned char*>(Worker.Received.data() + at);
    const std::size_t size = head[1] | head[2] << 8 | head[3] << 16 | static_cast<std::size_t>(head[4]) << 24;
    if (Worker.Received.size() - at - RecordHead < size) break;
    OnRecord(Worker.Task, static_cast<TWorkerRecord>(head[0]),
             std::string_view(Worker.Received).substr(at + RecordHead, size));
    at += RecordHead + size;
  }
  Worker.Received.erase(0, at);
}

// Forks the worker of Task; the worker runs it and exits with its status.
TWorker StartWorker(std::size_t Task, std::size_t Slot, const std::vector<TWorker>& Others,
                    const std::function<int(std::size_t)>& Run) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create a pipe for a worker: ") + std::strerror(errno));
  TStopSignalsBlocked blocked;  // the handler sees the worker once it exists
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(error));
  }
  if (pid == 0) {
    ::close(fds[0]);
    for (const TWorker& w : Others)
      if (w.Pid != 0) ::close(w.Pipe);
    for (volatile pid_t& p : LiveWorkers) p = 0;  // a worker stops nobody
    CommandPipe = fds[1];
    // No transparent huge pages here: a worker's first touch of a page would clear or copy 2 MB.
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    int status = 1;
    {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      try {
        status = Run(Task);
      } catch (...) {
        RemoveTemporaryFiles();
      }
    }
    // Nothing of the command's own (its buffers, its static objects) is flushed or destroyed here.
    std::_Exit(status);
  }
  ::close(fds[1]);
  LiveWorkers[Slot] = pid;
  TWorker w;
  w.Pid = pid;
  w.Pipe = fds[0];
  w.Task = Task;
  return w;
}

TWorkerEnd EndOf(int WaitStatus) {
  TWorkerEnd end;
  if (WIFSIGNALED(WaitStatus))
    end.Signal = WTERMSIG(WaitStatus);
  else
    end.Status = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 1;
  return end;
}

}  // namespace

bool InWorker() { return CommandPipe >= 0; }

void SendToCommand(TWorkerRecord Kind, std::string_view Text) {
  std::string record(RecordHead, '\0');
  record[0] = static_cast<char>(Kind);
  const auto size = static_cast<std::uint32_t>(Text.size());
  for (int i = 0; i < 4; ++i) record[1 + i] = static_cast<char>(size >> (8 * i) & 0xFF);
  record.append(Text);
  if (WriteAll(CommandPipe, record.data(), record.size())) return;
  RemoveTemporaryFiles();
  std::_Exit(1);
}

std::vector<TWorkerEnd> RunInWorkers(
    std::size_t Count, unsigned Workers, const std::function<int(std::size_t)>& Task,
    const std::function<void(std::size_t, TWorkerRecord, std::string_view)>& OnRecord) {
  if (Workers < 1) Workers = 1;
  if (Workers > MaxWorkers) Workers = MaxWorkers;
  std::vector<TWorkerEnd> ends(Count);
  std::vector<TWorker> slots(Workers);
  std::size_t next = 0, live = 0;
  std::vector<pollfd> polled;
  std::vector<std::size_t> polledSlot;
  char buffer[65536];
  while (next < Count || live > 0) {
    for (std::size_t s = 0; s < slots.size() && next < Count; ++s)
      if (slots[s].Pid == 0) {
        slots[s] = StartWorker(next++, s, slots, Task);
        ++live;
      }
    polled.clear();
    polledSlot.clear();
    for (std::size_t s = 0; s < slots.size(); ++s)
      if (slots[s].Pid != 0) {
        polled.push_back({slots[s].Pipe, POLLIN, 0});
        polledSlot.push_back(s);
      }
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot wait for the workers: ") + std::strerror(errno));
    }
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      TWorker& w = slots[polledSlot[k]];
      ssize_t n = ::read(w.Pipe, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        w.Received.append(buffer, static_cast<std::size_t>(n));
        HandOnRecords(w, OnRecord);
        continue;
      }
      // The pipe is closed: the worker has ended (a record cut short by its end is dropped).
      ::close(w.Pipe);
      int status = 0;
      {
        TStopSignalsBlocked blocked;  // the handler never signals a process id that is reaped
        while (::waitpid(w.Pid, &status, 0) < 0 && errno == EINTR) {
        }
        LiveWorkers[polledSlot[k]] = 0;
      }
      ends[w.Task] = EndOf(status);
      w = TWorker{};
      --live;
    }
  }
  return ends;
}

void StopWorkers(int Signal) {
  for (volatile pid_t& p : LiveWorkers)
    if (p != 0) ::kill(p, Signal);
  for (volatile pid_t& p : LiveWorkers)
    if (p != 0) {
      int status;
      while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
      }
      p = 0;
    }
}

}  // namespace velto
