// The reader's fast paths: the common values of a recording (keys, plain strings, small whole
// numbers, "#RRGGBB" colours, short names) read straight from the text when they are written
// plainly. Everything else (escapes, fractions, exponents, other types, faults) takes the JSON
// parser's own path with its checks and messages, so a fast path changes no result and no message.
// Each one is kept because it pays on the values every run holds: bench_capture's BM_ReadDocument
// and BM_ReadStream time the reading of the ledger recording, and the README's table of
// optimisations gives what each fast path saved (instructions of `velto-export --check` on the
// 250-page ledger under callgrind) when it came in.
#pragma once

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <velto/graphics.h>

namespace velto::recording {

namespace od = simdjson::ondemand;

// A fixed list of keys prepared for matching in the text itself: each key with its closing quote
// as two 8-byte words and masks, so that a key is found with two loads and a few compares instead
// of being unescaped and compared: every field of every run starts with a key.
class TPlainKeys {
 public:
  explicit TPlainKeys(std::span<const std::string_view> Keys) : Count(Keys.size()) {
    for (std::size_t i = 0; i < Count; ++i) {
      char bytes[16] = {};
      unsigned char mask[16] = {};
      const std::size_t n = Keys[i].size();  // at most 15: the quote must fit
      std::memcpy(bytes, Keys[i].data(), n);
      bytes[n] = '"';
      std::memset(mask, 0xFF, n + 1);
      std::memcpy(Words[i], bytes, 16);
      std::memcpy(Masks[i], mask, 16);
    }
  }

  // The index of the key written without escapes at Raw (just after its opening quote), or npos.
  // The 16 bytes read stay inside the text: it is followed by the parser's padding.
  // Likely is tried first: objects mostly list their keys in the usual order.
  std::size_t Find(const char* Raw, std::size_t Likely) const {
    std::uint64_t a, b;
    std::memcpy(&a, Raw, 8);
    std::memcpy(&b, Raw + 8, 8);
    auto is = [&](std::size_t i) {
      return (((a ^ Words[i][0]) & Masks[i][0]) | ((b ^ Words[i][1]) & Masks[i][1])) == 0;
    };
    if (Likely < Count && is(Likely)) return Likely;
    for (std::size_t i = 0; i < Count; ++i)
      if (is(i)) return i;
    return std::string_view::npos;
  }

 private:
  std::size_t Count;
  // Room for the keys of a page's item, which holds those of every kind.
  std::uint64_t Words[24][2] = {};
  std::uint64_t Masks[24][2] = {};
};

// Whether Text holds a backslash; eight bytes are tested at a time.
inline bool HasBackslash(std::string_view Text) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::size_t i = 0;
  for (std::uint64_t w; i + 8 <= Text.size(); i += 8) {
    std::memcpy(&w, Text.data() + i, 8);
    w ^= ones * '\\';
    if ((w - ones) & ~w & (ones << 7)) return true;  // a zero byte: a backslash was there
  }
  for (; i < Text.size(); ++i)
    if (Text[i] == '\\') return true;
  return false;
}

// The characters of a string value written without escapes, between its quotes, used in place
// instead of being unescaped into the parser's buffer: about as many instructions, but no copy
// through memory for every text (bench_capture's BM_ReadDocument shows the time it saves).
[[gnu::always_inline]] inline bool PlainString(od::value& V, std::string_view& Out) {
  std::string_view token = V.raw_json_token();  // the string and any white space after it
  std::size_t end = token.size();
  while (end > 1 && token[end - 1] != '"') --end;
  if (end < 2 || token[0] != '"') return false;
  Out = token.substr(1, end - 2);
  return !HasBackslash(Out);
}

// A whole number of at most nine digits, written as JSON writes it: -?(0|[1-9][0-9]*), read
// without the parser's general number path, which every run's coordinates would otherwise take.
inline bool PlainInteger(std::string_view token, double& Out) {
  std::size_t i = 0;
  const bool negative = !token.empty() && token[0] == '-';
  if (negative) ++i;
  const std::size_t first = i;
  const std::size_t last = std::min(token.size(), first + 9);
  std::int32_t n = 0;
  for (unsigned digit; i < last && (digit = static_cast<unsigned char>(token[i]) - '0') <= 9; ++i)
    n = n * 10 + static_cast<std::int32_t>(digit);
  const std::size_t digits = i - first;
  if (digits == 0 || (digits > 1 && token[first] == '0')) return false;
  for (; i < token.size(); ++i)
    if (token[i] != ' ' && token[i] != '\t' && token[i] != '\r' && token[i] != '\n') return false;
  Out = negative ? -static_cast<double>(n) : static_cast<double>(n);  // -0 stays -0, as the parser gives it
  return true;
}

// Each byte's value as a hex digit, -1 for the bytes that are none.
inline constexpr std::array<int, 256> HexDigits = [] {
  std::array<int, 256> t{};
  t.fill(-1);
  for (int c = '0'; c <= '9'; ++c) t[c] = c - '0';
  for (int c = 'a'; c <= 'f'; ++c) t[c] = c - 'a' + 10;
  for (int c = 'A'; c <= 'F'; ++c) t[c] = c - 'A' + 10;
  return t;
}();

// A colour written "#RRGGBB" in Token (its quotes included) as a TColor, 0x00BBGGRR; false when it
// is written otherwise or a character is not a hex digit (an escape, say). Every run has a
// background, so this saves a string read a run.
inline bool PlainColor(std::string_view Token, TColor& Out) {
  if (Token.size() < 9 || Token[0] != '"' || Token[1] != '#' || Token[8] != '"') return false;
  int rgb = 0, bad = 0;
  for (std::size_t i = 2; i < 8; ++i) {
    const int d = HexDigits[static_cast<unsigned char>(Token[i])];
    bad |= d;
    rgb = rgb << 4 | (d & 15);
  }
  if (bad < 0) return false;
  Out = static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  return true;
}

}  // namespace velto::recording
