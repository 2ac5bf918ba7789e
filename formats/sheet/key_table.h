// An ordered list of distinct byte strings whose position gives a number: the font, format and
// cell-format tables of the Excel writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velto {

class TKeyTable {
 public:
  // The position of Key, counted from 0, or -1 when absent. Keys are compared over all their bytes,
  // zero bytes included.
  std::int32_t Find(std::string_view Key) const;
  // Appends Key, which must be absent, and returns its position.
  std::int32_t Add(std::string_view Key);
  // The position of Key, appending it when absent.
  std::int32_t IndexOf(std::string_view Key);

  std::size_t Count() const { return Keys.size(); }
  const std::string& operator[](std::size_t Position) const { return Keys[Position]; }
  auto begin() const { return Keys.begin(); }
  auto end() const { return Keys.end(); }

 private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view S) const { return std::hash<std::string_view>{}(S); }
  };
  std::vector<std::string> Keys;
  std::unordered_map<std::string, std::int32_t, THash, std::equal_to<>> Positions;
};

}  // namespace velto
