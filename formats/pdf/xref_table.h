// The cross-reference records of one PDF file: each object's number and the byte offset of its
// first line. Records arrive in the order the objects are written and leave in the order of their
// numbers. Memory stays the same however long the document grows: each time a chunk of records is
// full, it is sorted and moved to a temporary file, and the sorted chunks are merged at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/classlib/file_descriptor.h"

namespace velto {

class TXRefTable {
 public:
  explicit TXRefTable(std::size_t ChunkSize = 16384) : ChunkSize(ChunkSize < 1 ? 1 : ChunkSize) {}
  TXRefTable(const TXRefTable&) = delete;
  TXRefTable& operator=(const TXRefTable&) = delete;

  void Add(std::int32_t ObjNo, std::int64_t Offset);
  // The record of an object that lives in an object stream rather than at an offset of its own:
  // stored as a negative offset, which InStream takes apart again.
  static std::int64_t StreamPlace(std::int32_t StreamObj, std::int32_t Index) {
    return -1 - ((std::int64_t{StreamObj} << 20) | Index);
  }
  // Whether a record's Offset is a place in an object stream (StreamPlace), and which.
  static bool InStream(std::int64_t Offset, std::int32_t& StreamObj, std::int32_t& Index) {
    if (Offset >= 0) return false;
    const std::int64_t place = -1 - Offset;
    StreamObj = static_cast<std::int32_t>(place >> 20);
    Index = static_cast<std::int32_t>(place & 0xFFFFF);
    return true;
  }
  // Records added since the last Clear.
  std::int64_t Count() const { return Spilled + static_cast<std::int64_t>(Chunk.size()); }
  // Hands every record to Visit in ascending order of object numbers. Raises Exception when the
  // temporary file fails.
  void ForEachInOrder(const std::function<void(std::int32_t ObjNo, std::int64_t Offset)>& Visit);
  // Forgets every record and the temporary file.
  void Clear();
  // Records held in memory before a chunk goes to the temporary file.
  void SetChunkSize(std::size_t Size) { ChunkSize = Size < 1 ? 1 : Size; }
  // Sorted chunks moved to the temporary file so far.
  std::size_t SpilledChunks() const { return Runs.size(); }

 private:
  struct TRecord {
    std::int32_t ObjNo;
    std::int64_t Offset;
  };
  void SpillChunk();

  std::size_t ChunkSize;
  std::vector<TRecord> Chunk;
  TFileDescriptor File;            // the temporary file, once a chunk was moved there
  std::vector<std::int64_t> Runs;  // the first record of each sorted chunk in the file
  std::int64_t Spilled = 0;        // records in the file
};

}  // namespace velto
