// How a run's text is broken into lines on a PDF page: the text object shows each line on a line
// of its own, and the backgrounds, rules and pieces of a run follow the same breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velto {

// Where the first line of Text ends and where the next one starts. A line ends at a CR, at an LF,
// or at a CR LF, which is one break; Next is npos when Text is one line.
struct TLineEnd {
  std::size_t End;
  std::size_t Next;
};
inline TLineEnd FirstLineOf(std::string_view Text) {
  std::size_t end = 0;
  while (end < Text.size() && Text[end] != '\r' && Text[end] != '\n') ++end;
  if (end == Text.size()) return {end, std::string_view::npos};
  const bool crlf = Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n';
  return {end, end + (crlf ? 2 : 1)};
}

// Calls Visit(line, n, last) for each line of Text, from n = 0, as the text object breaks them;
// last is true for the last line.
template <class F>
void ForEachTextLine(std::string_view Text, F&& Visit) {
  for (std::int64_t n = 0;; ++n) {
    const TLineEnd line = FirstLineOf(Text);
    const bool last = line.Next == std::string_view::npos;
    Visit(Text.substr(0, line.End), n, last);
    if (last) return;
    Text.remove_prefix(line.Next);
  }
}

}  // namespace velto
