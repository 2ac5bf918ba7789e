/*
 * Numbers distinct keys in order of insertion: Keys gives the key at a position, Positions the way
 * back, and IndexOf adds a key only when Find fails.
 */
#include "formats/sheet/key_table.h"

namespace velto {

std::int32_t TKeyTable::Find(std::string_view Key) const {
  auto it = Positions.find(Key);
  return it == Positions.end() ? -1 : it->second;
}

std::int32_t TKeyTable::Add(std::string_view Key) {
  auto p = static_cast<std::int32_t>(Keys.size());
  Keys.emplace_back(Key);
  Positions.emplace(Keys.back(), p);
  return p;
}

std::int32_t TKeyTable::IndexOf(std::string_view Key) {
  std::int32_t p = Find(Key);
  return p >= 0 ? p : Add(Key);
}

}  // namespace velto
