#include "platform/engine/recording/document_scan.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/engine/recording/messages.h"
#include <velto/recording.h>

namespace velto::recording {

std::uint64_t TDocumentScan::OffsetOf(std::size_t At) const {
  auto after = std::upper_bound(Segments.begin(), Segments.end(), At,
                                [](std::size_t A, const TSegment& S) { return A < S.At; });
  if (after == Segments.begin()) return At;
  const TSegment& segment = *std::prev(after);
  return segment.Offset + (At - segment.At);
}

namespace {

// Where the bytes of 64 of the text are quotes, backslashes, opening and closing brackets and
// control characters: bit i for byte i.
struct TMasks {
  std::uint64_t Quote = 0;
  std::uint64_t Backslash = 0;
  std::uint64_t Open = 0;
  std::uint64_t Close = 0;
  std::uint64_t Control = 0;
};

TMasks Classify(const char* P) {
  TMasks m;
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * i));
    const int shift = 16 * i;
    auto bits = [&](__m128i Equal) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(Equal))) << shift;
    };
    // "[" and "{" differ only in the bit 0x20, as "]" and "}" do.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    m.Quote |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    m.Backslash |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    m.Open |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')));
    m.Close |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    m.Control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F)));
  }
#else
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(P[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '"') m.Quote |= bit;
    if (c == '\\') m.Backslash |= bit;
    if (c == '{' || c == '[') m.Open |= bit;
    if (c == '}' || c == ']') m.Close |= bit;
    if (c < 0x20) m.Control |= bit;
  }
#endif
  return m;
}

// The bytes that a backslash escapes: the one after each backslash that is not itself escaped.
// PrevEscaped carries whether the first byte of the next 64 is escaped.
std::uint64_t FindEscaped(std::uint64_t Backslash, std::uint64_t& PrevEscaped) {
  Backslash &= ~PrevEscaped;
  const std::uint64_t followsEscape = Backslash << 1 | PrevEscaped;
  constexpr std::uint64_t evenBits = 0x5555555555555555ULL;
  const std::uint64_t oddSequenceStarts = Backslash & ~evenBits & ~followsEscape;
  std::uint64_t sequencesStartingOnEvenBits;
  PrevEscaped = __builtin_add_overflow(oddSequenceStarts, Backslash, &sequencesStartingOnEvenBits);
  const std::uint64_t invertMask = sequencesStartingOnEvenBits << 1;
  return (evenBits ^ invertMask) & followsEscape;
}

// Bit i set when an odd number of the bits 0..i of X are set.
std::uint64_t PrefixXor(std::uint64_t X) {
  X ^= X << 1;
  X ^= X << 2;
  X ^= X << 4;
  X ^= X << 8;
  X ^= X << 16;
  X ^= X << 32;
  return X;
}

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// Bits 0..I.
std::uint64_t UpTo(int I) { return I == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << I) - 1; }

// The header and the separators between pages are read byte by byte (they are a small part of a
// recording); the pages are skipped 64 bytes at a time, counting brackets outside strings.
class TScanner {
 public:
  explicit TScanner(const std::function<std::size_t(char*, std::size_t)>& Read) : Read(Read) {}

  TDocumentScan Run() {
    Buffer.resize(Chunk + 64);
    S.Segments.push_back({0, 0});
    while (Fill() && S.Size < 3) {
    }
    if (S.Size >= 3 && std::string_view(Buffer.data(), 3) == Bom) {
      S.Bom = 3;
      Used = 3;
      Checked = 3;
      Base = -3;
    }
    do {
      CheckUtf8();
      Process();
    } while (Fill());
    CheckUtf8();
    Process();
    Finish();
    return std::move(S);
  }

 private:
  static constexpr std::size_t Chunk = std::size_t{1} << 20;
  static constexpr std::size_t SkeletonCap = std::size_t{1} << 20;  // kept of a root that is no object

  // Keeps what is not yet scanned or checked, and reads more after it; false at the end.
  bool Fill() {
    const std::size_t keep = std::min(Used, Checked);
    std::memmove(Buffer.data(), Buffer.data() + keep, Filled - keep);
    Base += static_cast<std::int64_t>(keep);
    Filled -= keep;
    Used -= keep;
    Checked -= keep;
    if (Ended) return false;
    const std::size_t got = Read(Buffer.data() + Filled, Buffer.size() - Filled);
    if (got == 0) {
      Ended = true;
      return false;
    }
    Filled += got;
    S.Size += got;
    return true;
  }

  std::uint64_t OffsetAt(std::size_t I) const {
    return static_cast<std::uint64_t>(Base + static_cast<std::int64_t>(I));
  }

  // Checks UTF-8 up to the last whole character of the bytes read.
  void CheckUtf8() {
    std::size_t end = Filled;
    if (!Ended) {
      for (std::size_t back = 1; back <= 4 && back <= end - Checked; ++back) {
        const auto c = static_cast<unsigned char>(Buffer[end - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back) end -= back;
        break;
      }
    }
    if (S.FirstBadUtf8 == TDocumentScan::None && end > Checked &&
        !simdjson::validate_utf8(Buffer.data() + Checked, end - Checked)) {
      const std::size_t bad = FindInvalidUtf8(std::string_view(Buffer.data() + Checked, end - Checked));
      S.FirstBadUtf8 = OffsetAt(Checked + bad);
    }
    Checked = end;
  }

  void Process() {
    while (Used < Filled) {
      if (!InPage) {
        ScalarStep();
      } else if (Filled - Used >= 64) {
        PageBlock(Buffer.data() + Used, 64);
      } else if (Ended) {
        char last[64];
        std::memset(last, ' ', sizeof last);
        std::memcpy(last, Buffer.data() + Used, Filled - Used);
        PageBlock(last, static_cast<int>(Filled - Used));
      } else {
        return;
      }
    }
  }

  void AddToSkeleton(char C) {
    if (!Capped) S.Skeleton += C;
  }

  void ScalarStep() {
    const char c = Buffer[Used];
    if (RunOpen && HoldSeparator(c)) return;
    const auto u = static_cast<unsigned char>(c);
    const bool escaped = Escape;
    Escape = !escaped && c == '\\';
    if (InString) {
      if (u < 0x20) S.HasControl = true;
      if (c == '"' && !escaped) {
        InString = false;
        if (Collecting) LastString = Overflow ? std::string() : StringText;
        Collecting = false;
      } else if (Collecting) {
        if (StringText.size() < 64)
          StringText += c;
        else
          Overflow = true;
      }
    } else {
      if (!S.HasToken && !IsSpace(c)) {
        S.HasToken = true;
        RootIsObject = c == '{';
      }
      if (Leading == ELeading::First && InPages && Depth == PagesDepth && !IsSpace(c))
        Leading = c == '{' ? ELeading::InRun : ELeading::Past;
      switch (c) {
        case '"':
          if (escaped) break;
          InString = true;
          Collecting = Depth == 1;
          StringText.clear();
          Overflow = false;
          break;
        case ':':
          if (Depth == 1) KeyIsPages = Unescaped(LastString) == "pages";
          break;
        case ',':
          if (Depth == 1) KeyIsPages = false;
          break;
        case '{':
        case '[':
          if (c == '{' && InPages && Depth == PagesDepth) {
            StartPage(false);
            return;  // the page's bytes are skipped from its "{" on
          }
          if (Depth == 1) {
            InPages = c == '[' && KeyIsPages;
            KeyIsPages = false;
            if (InPages && Leading == ELeading::None) Leading = ELeading::First;
          }
          ++Depth;
          break;
        case '}':
        case ']':
          --Depth;
          if (Depth < PagesDepth) InPages = false;
          break;
        default:
          break;
      }
    }
    if (!RootIsObject && S.Skeleton.size() >= SkeletonCap) Capped = true;
    AddToSkeleton(c);
    ++Used;
  }

  // A key as the parser compares it: escapes decoded (only those an ASCII key can hold matter).
  static std::string Unescaped(const std::string& Key) {
    if (Key.find('\\') == std::string::npos) return Key;
    std::string s;
    for (std::size_t i = 0; i < Key.size(); ++i) {
      if (Key[i] != '\\' || i + 1 >= Key.size()) {
        s += Key[i];
        continue;
      }
      const char e = Key[++i];
      if (e == 'u' && i + 4 < Key.size()) {
        unsigned value = 0;
        for (int k = 1; k <= 4; ++k) {
          const char h = Key[i + k];
          value = value * 16 + (h >= '0' && h <= '9'                     ? h - '0'
                                : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? (h | 0x20) - 'a' + 10
                                                                         : 0x10000);
        }
        s += value < 0x80 ? static_cast<char>(value) : '\x01';
        i += 4;
      } else {
        s += e;
      }
    }
    return s;
  }

  // Between the pages of a run, white space and one comma are held back until what follows shows
  // whether it is a page that joins the run; anything else ends the run, and they are the
  // skeleton's again. True when C was taken.
  bool HoldSeparator(char C) {
    if (IsSpace(C)) {
      (Held.Comma ? Held.SpaceAfter : Held.SpaceBefore) = true;
      ++Used;
      return true;
    }
    if (C == ',' && !Held.Comma) {
      Held.Comma = true;
      Held.CommaAt = OffsetAt(Used);
      ++Used;
      return true;
    }
    if (C == '{' && Held.Comma) {
      StartPage(true);
      return true;
    }
    EndRun();
    return false;
  }

  // The separator held back goes into the skeleton, white space as one space: nothing points into
  // white space.
  void EndRun() {
    RunOpen = false;
    if (Leading == ELeading::InRun) Leading = ELeading::Past;
    if (Held.SpaceBefore) S.Skeleton += ' ';
    if (Held.Comma) {
      Mark(Held.CommaAt);
      S.Skeleton += ',';
      if (Held.SpaceAfter) S.Skeleton += ' ';
    }
    Mark(OffsetAt(Used));
    Held = {};
  }

  // Skeleton[size] onwards stands for the text from Offset onwards.
  void Mark(std::uint64_t Offset) {
    if (S.Segments.back().At == S.Skeleton.size())
      S.Segments.back().Offset = Offset;
    else
      S.Segments.push_back({S.Skeleton.size(), Offset});
  }

  // Adds a page of the leading run to its batches.
  void AddToBatch(std::uint64_t Begin, std::uint64_t End) {
    if (!S.Batches.empty() && S.Batches.back().Count < BatchPages &&
        End - S.Batches.back().Begin < BatchBytes) {
      ++S.Batches.back().Count;
      S.Batches.back().End = End;
    } else {
      S.Batches.push_back({S.RunPages, 1, Begin, End});
    }
    ++S.RunPages;
  }

  void StartPage(bool JoinsRun) {
    PageJoins = JoinsRun;
    InPage = true;
    PageBegin = OffsetAt(Used);
    Escape = false;  // the "{" took it
    PrevEscaped = 0;
    PrevInString = 0;
  }

  void EndPage(std::uint64_t End) {
    InPage = false;
    if (PageJoins) {
      S.Segments.back().Offset = End;  // the run's "}" now ends at this page's end
    } else {
      Mark(PageBegin);
      S.Skeleton += "{}";
      Mark(End);
    }
    if (Leading == ELeading::InRun) AddToBatch(PageBegin, End);
    RunOpen = true;
    Held = {};
  }

  // 64 bytes of a page (Valid of them real, at the end of the text).
  void PageBlock(const char* P, int Valid) {
    const std::uint64_t at = OffsetAt(Used);
    const TMasks m = Classify(P);
    const std::uint64_t valid = Valid == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Valid) - 1;
    const std::uint64_t escaped = FindEscaped(m.Backslash, PrevEscaped);
    const std::uint64_t quote = m.Quote & ~escaped & valid;
    const std::uint64_t inString = PrefixXor(quote) ^ PrevInString;
    const std::uint64_t opens = m.Open & ~inString & valid;
    const std::uint64_t closes = m.Close & ~inString & valid;

    int end = -1;  // the bracket that closes the page
    const int closeCount = std::popcount(closes);
    if (Depth - closeCount <= PagesDepth) {
      std::int64_t depth = Depth;
      for (std::uint64_t brackets = opens | closes; brackets; brackets &= brackets - 1) {
        const int b = std::countr_zero(brackets);
        if ((opens >> b) & 1) {
          ++depth;
        } else if (--depth == PagesDepth) {
          end = b;
          break;
        }
      }
      Depth = end < 0 ? depth : PagesDepth;
    } else {
      Depth += std::popcount(opens) - closeCount;
    }

    const std::uint64_t keep = end < 0 ? valid : UpTo(end);
    if (m.Control & inString & keep) S.HasControl = true;
    PrevInString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);

    if (end >= 0) {
      Used += static_cast<std::size_t>(end) + 1;
      EndPage(at + static_cast<std::uint64_t>(end) + 1);
    } else {
      Used += static_cast<std::size_t>(Valid);
    }
  }

  void Finish() {
    S.Size -= S.Bom;
    if (RunOpen) EndRun();
    if (InPage) {
      // Cut short inside a page: the skeleton ends open as the text does.
      Mark(PageBegin);
      S.Skeleton += '{';
      Mark(S.Size);  // its end is the text's
      S.EndsInString = PrevInString != 0;
    } else {
      S.EndsInString = InString;
    }
  }

  static constexpr std::int64_t PagesDepth = 2;  // the page objects sit in the root's "pages" array

  const std::function<std::size_t(char*, std::size_t)>& Read;
  TDocumentScan S;
  std::vector<char> Buffer;
  std::size_t Filled = 0;   // bytes in the buffer
  std::size_t Used = 0;     // bytes scanned
  std::size_t Checked = 0;  // bytes checked as UTF-8
  std::int64_t Base = 0;    // the text's offset of the buffer's first byte
  bool Ended = false;

  std::int64_t Depth = 0;
  bool InString = false;
  bool Escape = false;
  bool RootIsObject = true;
  bool Capped = false;
  // The keys of the root object.
  bool Collecting = false;
  bool Overflow = false;
  std::string StringText;
  std::string LastString;
  bool KeyIsPages = false;
  bool InPages = false;
  // The run of pages that the skeleton holds as one "{}", and what is held back after its last page.
  struct THeld {
    bool SpaceBefore = false;
    bool Comma = false;
    std::uint64_t CommaAt = 0;
    bool SpaceAfter = false;
  };
  bool RunOpen = false;  // the last element of the array so far is a run, which a page may join
  THeld Held;
  // Whether the run that opens the root's "pages" is still being read.
  enum class ELeading { None, First, InRun, Past };
  ELeading Leading = ELeading::None;
  // The page being skipped.
  bool InPage = false;
  bool PageJoins = false;  // it joins the run before it
  std::uint64_t PageBegin = 0;
  std::uint64_t PrevEscaped = 0;
  std::uint64_t PrevInString = 0;
};

}  // namespace

TDocumentScan ScanDocument(const std::function<std::size_t(char* Buffer, std::size_t Size)>& Read) {
  return TScanner(Read).Run();
}

}  // namespace velto::recording
