// The first pass over a document recording read in parts: one read of the whole text, holding
// nothing of it but the header, that finds where the pages lie and what the JSON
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

// Pages are parsed in batches of consecutive pages: a batch holds at most BatchPages pages and at
// most BatchBytes of their text, unless its one page is larger. (The page count bounds the parsed
// pages a batch holds; it is high enough that tiny pages still make few batches to hand between
// threads.)
constexpr std::uint64_t BatchPages = 1024;
constexpr std::uint64_t BatchBytes = 256 * 1024;

// What the pass found. Offsets count from the start of the text, after a byte order mark.
//
// Pages that follow each other with one comma between them (and white space) make a run, which
// the skeleton holds as one "{}": memory stays flat whatever the number of pages. Only the run
// that opens the root's "pages" array is ever parsed, since whatever ends it is the array's end or
// its first fault; the pass keeps the batches its pages make.
struct TDocumentScan {
  static constexpr std::uint64_t None = ~std::uint64_t{0};

  // Consecutive pages of the run: from the "{" of the first to one past the closing bracket of
  // the last.
  struct TBatch {
    std::uint64_t First = 0;  // the index of its first page
    std::uint64_t Count = 0;
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
  };
  // Skeleton[At] onwards is the text from Offset onwards (up to the next segment).
  struct TSegment {
    std::size_t At = 0;
    std::uint64_t Offset = 0;
  };

  // The text with each run of page objects written "{}" (a page the text cuts short "{"): the
  // header, whatever ends a run and whatever else the text holds.
  std::string Skeleton;
  std::vector<TSegment> Segments;
  std::vector<TBatch> Batches;  // of the run that opens the root's "pages", in order
  std::uint64_t RunPages = 0;   // its pages: the first element of the skeleton's "pages" stands for them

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
