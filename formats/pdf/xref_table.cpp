#include "formats/pdf/xref_table.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <queue>
#include <string>

#include <velto/exceptions.h>

namespace velto {

namespace {
[[noreturn]] void Fail(const char* What) {
  throw Exception(std::string("Cannot ") + What +
                  " the temporary file of the cross-reference table: " + std::strerror(errno));
}

bool ByNumber(const auto& a, const auto& b) { return a.ObjNo < b.ObjNo; }
}  // namespace

void TXRefTable::Add(std::int32_t ObjNo, std::int64_t Offset) {
  if (Chunk.capacity() == 0) Chunk.reserve(std::min<std::size_t>(ChunkSize, 1024));
  Chunk.push_back({ObjNo, Offset});
  if (Chunk.size() >= ChunkSize) SpillChunk();
}

void TXRefTable::SpillChunk() {
  if (!File.IsOpen()) {
    std::FILE* file = std::tmpfile();
    if (!file) Fail("create");
    File = TFileDescriptor(::dup(::fileno(file)));
    std::fclose(file);  // the file has no name: it lives as long as the descriptor
    if (!File.IsOpen()) Fail("create");
  }
  std::sort(Chunk.begin(), Chunk.end(), ByNumber<TRecord, TRecord>);
  if (!WriteFully(File.Get(), Chunk.data(), Chunk.size() * sizeof(TRecord),
                  Spilled * static_cast<std::int64_t>(sizeof(TRecord))))
    Fail("write");
  Runs.push_back(Spilled);
  Spilled += static_cast<std::int64_t>(Chunk.size());
  Chunk.clear();
}

void TXRefTable::ForEachInOrder(const std::function<void(std::int32_t, std::int64_t)>& Visit) {
  std::sort(Chunk.begin(), Chunk.end(), ByNumber<TRecord, TRecord>);
  if (Runs.empty()) {
    for (const TRecord& r : Chunk) Visit(r.ObjNo, r.Offset);
    return;
  }
  // Merges the sorted chunks of the file and the one in memory, each read a block at a time.
  constexpr std::size_t Block = 512;
  struct TCursor {
    std::int64_t Next, End;  // records in the file still to read
    std::vector<TRecord> Buffer;
    std::size_t At = 0;
  };
  std::vector<TCursor> cursors;
  for (std::size_t i = 0; i < Runs.size(); ++i)
    cursors.push_back({Runs[i], i + 1 < Runs.size() ? Runs[i + 1] : Spilled, {}, 0});
  auto refill = [this](TCursor& c) {
    c.Buffer.resize(static_cast<std::size_t>(std::min<std::int64_t>(Block, c.End - c.Next)));
    c.At = 0;
    const std::size_t size = c.Buffer.size() * sizeof(TRecord);
    const std::int64_t got =
        ReadFully(File.Get(), c.Buffer.data(), size, c.Next * static_cast<std::int64_t>(sizeof(TRecord)));
    if (got != static_cast<std::int64_t>(size)) {
      if (got >= 0) errno = EIO;  // the file ended early: it lost records
      Fail("read");
    }
    c.Next += static_cast<std::int64_t>(c.Buffer.size());
  };
  // The heap holds (object number, source): sources below cursors.size() are the file's chunks,
  // the last one the chunk in memory.
  using THead = std::pair<std::int32_t, std::size_t>;
  std::priority_queue<THead, std::vector<THead>, std::greater<>> heads;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    refill(cursors[i]);
    if (!cursors[i].Buffer.empty()) heads.push({cursors[i].Buffer[0].ObjNo, i});
  }
  std::size_t memoryAt = 0;
  if (!Chunk.empty()) heads.push({Chunk[0].ObjNo, cursors.size()});
  while (!heads.empty()) {
    auto [objNo, source] = heads.top();
    heads.pop();
    if (source == cursors.size()) {
      Visit(objNo, Chunk[memoryAt].Offset);
      if (++memoryAt < Chunk.size()) heads.push({Chunk[memoryAt].ObjNo, source});
      continue;
    }
    TCursor& c = cursors[source];
    Visit(objNo, c.Buffer[c.At].Offset);
    if (++c.At == c.Buffer.size()) {
      if (c.Next == c.End) continue;
      refill(c);
    }
    heads.push({c.Buffer[c.At].ObjNo, source});
  }
}

void TXRefTable::Clear() {
  Chunk = {};
  Runs.clear();
  Spilled = 0;
  File.Close();
}

}  // namespace velto
