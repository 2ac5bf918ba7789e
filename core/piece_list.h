// Output held in memory until the end of a job, in pieces of about a megabyte: it grows without
// being copied, and a writer builds each part of it in place at the end of the last piece.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

class TPieceList {
 public:
  // The last piece, with room for Bytes more bytes without reallocating; a new piece is started
  // when the last one has no such room.
  std::string& Room(std::size_t Bytes) {
    if (Pieces.empty() || Pieces.back().capacity() - Pieces.back().size() < Bytes)
      Pieces.emplace_back().reserve(std::max(PieceSize, Bytes));
    return Pieces.back();
  }
  void Append(std::string_view S) { Room(S.size()).append(S); }

  auto begin() const { return Pieces.begin(); }
  auto end() const { return Pieces.end(); }
  // Frees every piece.
  void Clear() { Pieces = {}; }

 private:
  static constexpr std::size_t PieceSize = std::size_t{1} << 20;
  std::vector<std::string> Pieces;
};

}  // namespace velto
