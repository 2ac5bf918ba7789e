// Locale-independent number formatting for every number a writer puts into a file.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

// Appends V in decimal: a minus sign when negative, no leading zeros, no grouping.
inline void AppendInt(std::string& Out, std::int64_t V) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, V);
  Out.append(buf, r.ptr);
}

// The most characters AppendInt and PutInt write: a sign and nineteen digits.
inline constexpr std::size_t MaxIntChars = 20;

// Writes V as AppendInt does into the MaxIntChars bytes at Out; returns the end of what it wrote.
inline char* PutInt(char* Out, std::int64_t V) { return std::to_chars(Out, Out + MaxIntChars, V).ptr; }

inline std::string IntToStr(std::int64_t V) {
  std::string s;
  AppendInt(s, V);
  return s;
}

// Appends V with at least Digits digits, padded on the left with zeros; a negative value is a
// minus sign followed by its padded digits ("00000000" style).
inline void AppendZeroPadded(std::string& Out, std::int64_t V, int Digits) {
  char buf[24];
  std::uint64_t magnitude = V < 0 ? 0 - static_cast<std::uint64_t>(V) : static_cast<std::uint64_t>(V);
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
  int len = static_cast<int>(r.ptr - buf);
  if (V < 0) Out += '-';
  if (len < Digits) Out.append(static_cast<std::size_t>(Digits - len), '0');
  Out.append(buf, r.ptr);
}

inline std::string ZeroPadded(std::int64_t V, int Digits) {
  std::string s;
  AppendZeroPadded(s, V, Digits);
  return s;
}

}  // namespace velto
