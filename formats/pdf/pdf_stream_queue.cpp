#include "formats/pdf/pdf_stream_queue.h"

#include <pthread.h>

#include "formats/pdf/pdf_compress.h"

namespace velto {

namespace {
void Compress(TPendingPiece& Piece) {
  try {
    // An exception leaving a worker thread would end the process, so it is kept in the piece and
    // Drain rethrows it on the caller's thread.
    Piece.Bytes = FlateEncode(Piece.Bytes, Piece.Level);
  } catch (...) {
    Piece.Error = std::current_exception();
  }
}
}  // namespace

// Limit is four streams per thread: 3 threads allow 12 in flight.
TPieceQueue::TPieceQueue(unsigned Threads, std::function<void(TPendingPiece&)> Write)
    : Write(std::move(Write)), Limit(4 * std::size_t{Threads < 1 ? 1 : Threads}) {
  if (Threads <= 1) return;
  Workers.reserve(Threads);
  for (unsigned i = 0; i < Threads; ++i) {
    Workers.emplace_back([this] { Work(); });
    pthread_setname_np(Workers.back().native_handle(), "velto-deflate");
  }
}

// Pieces not yet flushed are dropped unwritten; a worker finishes the one in hand before the join.
TPieceQueue::~TPieceQueue() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
    Todo.clear();
  }
  WorkReady.notify_all();
  for (std::thread& worker : Workers) worker.join();
}

void TPieceQueue::Work() {
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    WorkReady.wait(lock, [this] { return Stopping || !Todo.empty(); });
    if (Stopping) return;
    CompressNext(lock);
    PieceDone.notify_all();
  }
}

void TPieceQueue::CompressNext(std::unique_lock<std::mutex>& Lock) {
  // The raw pointer stays valid while unlocked, since Drain removes no piece before it is Done.
  TPendingPiece* piece = Todo.front();
  Todo.pop_front();
  Lock.unlock();
  Compress(*piece);
  Lock.lock();
  piece->Done = true;
}

void TPieceQueue::Add(std::unique_ptr<TPendingPiece> Piece) {
  TPendingPiece* piece = Piece.get();
  const bool stream = piece->Stream && piece->Compress;
  if (!stream || Workers.empty()) {
    if (stream) Compress(*piece);
    piece->Done = true;
    std::lock_guard<std::mutex> lock(Mutex);
    Pieces.push_back(std::move(Piece));
  } else {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Pieces.push_back(std::move(Piece));
      Todo.push_back(piece);
      ++InFlight;
    }
    WorkReady.notify_one();
  }
  if (Draining) return;  // queued from Write: the drain under way reaches it
  Drain(false);
  while (InFlight >= Limit) {
    // Room for the next stream: the front one is awaited and written.
    AwaitFront();
    Drain(false);
  }
}

void TPieceQueue::AwaitFront() {
  std::unique_lock<std::mutex> lock(Mutex);
  while (!Pieces.front()->Done) {
    // Rather than wait idle, the caller compresses the next stream no worker has taken yet: the
    // queue is then never slower than one thread, however busy the processors are.
    if (!Todo.empty()) {
      CompressNext(lock);
      continue;
    }
    PieceDone.wait(lock);
  }
}

void TPieceQueue::Flush() { Drain(true); }

void TPieceQueue::Drain(bool Wait) {
  Draining = true;
  // Cleared on a throw too, or later calls to Add would never drain.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{Draining};
  for (;;) {
    std::unique_ptr<TPendingPiece> front;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      if (Pieces.empty()) return;
      if (!Pieces.front()->Done) {
        if (!Wait) return;
        lock.unlock();
        AwaitFront();
        lock.lock();
      }
      // Taken out first so that Write runs without the lock and may itself call Add.
      front = std::move(Pieces.front());
      Pieces.pop_front();
      if (front->Stream && front->Compress && !Workers.empty()) --InFlight;
    }
    if (front->Error) std::rethrow_exception(front->Error);
    Write(*front);
  }
}

}  // namespace velto
