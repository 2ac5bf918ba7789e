// The pieces of a PDF file waiting for their turn: the object writer's queue between the objects
// it is given and the bytes of the file. A piece is bytes ready to go, or a stream whose bytes are
// being compressed; pieces leave in the order they came, each as soon as it and every piece before
// it are complete, so the file is the same whatever the number of threads and the order in which
// they finish.
//
// With one thread a stream is compressed as it is queued, on the caller's thread. With more, the
// workers take the streams in order; the caller waits only when as many streams as the bound are
// in flight, so that memory stays the same however many pages the document has, and compresses
// the streams no worker has taken yet while it waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velto {

struct TPendingPiece {
  // The object whose first byte is the piece's first byte (its offset goes into the
  // cross-reference table as the piece is written), or 0.
  std::int32_t ObjNo = 0;
  // Bytes ready, or, for a stream (Stream set), the stream's data: before compression and after.
  std::string Bytes;
  bool Stream = false;
  bool Compress = false;
  int Level = 0;
  std::string Entries;  // of a stream: its dictionary after /Length and /Filter
  // Set once a worker is done with it (under the queue's lock).
  bool Done = false;
  std::exception_ptr Error;
};

class TPieceQueue {
 public:
  // Write receives each piece, in order, once it is complete.
  TPieceQueue(unsigned Threads, std::function<void(TPendingPiece&)> Write);
  ~TPieceQueue();
  TPieceQueue(const TPieceQueue&) = delete;
  TPieceQueue& operator=(const TPieceQueue&) = delete;

  // Queues Piece, compressing it now with one thread; writes the complete pieces at the front and,
  // while the bound of streams in flight is reached, waits for the front one. A compression that
  // failed is raised here or by a later call, in the order of the pieces. Pieces queued by Write
  // itself wait for the current drain to reach them.
  void Add(std::unique_ptr<TPendingPiece> Piece);
  // Waits for every piece and writes them.
  void Flush();
  // Pieces waiting, complete or not.
  std::size_t Waiting() const { return Pieces.size(); }

 private:
  void Work();
  // Waits until the front piece is complete, compressing waiting streams meanwhile.
  void AwaitFront();
  // Takes the first stream no one has taken, compresses it with Lock released and marks it done.
  void CompressNext(std::unique_lock<std::mutex>& Lock);
  // Writes the front pieces while they are complete; with Wait, until the queue is empty.
  void Drain(bool Wait);

  std::function<void(TPendingPiece&)> Write;
  std::size_t Limit;  // streams in flight before Add waits
  std::deque<std::unique_ptr<TPendingPiece>> Pieces;
  std::size_t InFlight = 0;  // streams queued and not yet written
  bool Draining = false;
  std::mutex Mutex;
  std::condition_variable WorkReady;
  std::condition_variable PieceDone;
  std::deque<TPendingPiece*> Todo;  // for the workers, in order
  bool Stopping = false;
  std::vector<std::thread> Workers;
};

}  // namespace velto
