// The first pass over a document recording read in parts: one read of the whole text, holding
// nothing of it but the header, that finds where each page starts and ends and what the JSON
// parser would find wrong with the text as a whole (a string left open, a control character in a
// string, invalid UTF-8, an object or array left open). Strings are told as the JSON parser tells
// them: a backslash escapes the next byte, inside a string or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velto::recording {

// What the pass found. Offsets count from the start of the text, after a byte order mark.
struct TDocumentScan {
  static constexpr std::uint64_t None = ~std::uint64_t{0};

  // A page object of the root's "pages": from its "{" to one past its closing bracket.
  struct TPage {
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
  };
  // Skeleton[At] onwards is the text from Offset onwards (up to the next segment).
  struct TSegment {
    std::size_t At = 0;
    std::uint64_t Offset = 0;
  };

  // The text with each page object written "{}" ("{" for one the text cuts short): the header, the
  // separators of the pages and whatever else the text holds, in a few bytes a page.
  std::string Skeleton;
  std::vector<TSegment> Segments;
  std::vector<TPage> Pages;

  std::uint64_t Bom = 0;   // 3 when the file starts with a UTF-8 byte order mark
  std::uint64_t Size = 0;  // the text's length, without the mark
  bool HasToken = false;   // anything but white space
  bool EndsInString = false;
  bool HasControl = false;            // a control character inside a string
  std::uint64_t FirstBadUtf8 = None;  // the first byte that breaks UTF-8

  // The text's offset that Skeleton[At] stands for.
  std::uint64_t OffsetOf(std::size_t At) const;
};

// Reads the file through Read (which fills a buffer and returns the bytes it got, 0 at the end)
// once, from its first byte.
TDocumentScan ScanDocument(const std::function<std::size_t(char* Buffer, std::size_t Size)>& Read);

}  // namespace velto::recording
