// The document form of a recording: the whole text is held, the header is read first, then the
// pages one by one.
#pragma once

#include <simdjson.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine/recording/document_scan.h"
#include "platform/engine/recording/parser.h"
#include <velto/recording.h>

namespace velto::recording {

// The whole text of a document recording, followed by the parser's padding. A large text lives in
// memory the system may back with 2 MB pages: with 4 KB pages, the page faults of reading a large
// recording cost more than the copy itself (bench_capture's BM_ReadDocument; the README's table of
// optimisations has the figures).
class TDocumentText {
 public:
  explicit TDocumentText(std::size_t Size);
  ~TDocumentText();
  TDocumentText(const TDocumentText&) = delete;
  TDocumentText& operator=(const TDocumentText&) = delete;

  char* data() { return Text; }
  const char* data() const { return Text; }
  std::size_t size() const { return Length; }
  // Keeps the first Size bytes (a file that shrank while it was read).
  void Shrink(std::size_t Size) {
    Length = std::min(Length, Size);
    std::memset(Text + Length, 0, simdjson::SIMDJSON_PADDING);
  }
  // Makes the text Size bytes long, its bytes kept and the new ones to be written: a text whose
  // length is not known grows as it is read. A large text grows where the system maps it,
  // without a copy, so that it takes no more memory than its bytes.
  void Grow(std::size_t Size);

 private:
  static constexpr std::size_t Huge = std::size_t{2} << 20;
  static constexpr std::size_t HugeFrom = std::size_t{4} << 20;
  char* Text = nullptr;
  std::size_t Length = 0;
  std::unique_ptr<char[]> Small;
  char* Base = nullptr;
  std::size_t Mapped = 0;
};

// Reads the open file into a text; a file of unknown size (a pipe, a device) is read to its end,
// up to TextLimit. Names names the file in messages.
std::unique_ptr<TDocumentText> LoadDocumentText(int File, const TRecordingParser& Names);

// The document form: the whole text is held, the header is read first, the pages one by one.
//
// With Threads > 1 the pages are parsed ahead on Threads threads of their own. Whichever thread
// is free takes the next batch of pages off the document: it finds where they end by skipping them
// in the document (one thread at a time), copies them into an array of their own and parses that
// with a parser of its own; at most a few batches a thread are in flight, so the pages held stay
// few whatever the length of the document. NextPage hands the pages out in order. A page that the
// threads cannot take cleanly (any fault, found while skipping or while parsing) ends the parallel
// reading: once every page before it has been handed out, the threads are stopped and that page
// and the rest are read on the caller's thread exactly as one thread reads them, so that the fault
// raised, its message and its moment are those of one thread.
class TDocumentReader final : public TRecordingSource {
 public:
  // Rules, when given, are copied: the reader checks the options by them.
  TDocumentReader(std::string Name, std::unique_ptr<TDocumentText> Text, const TOptionRules* Rules,
                  TTextEncoding Encoding, unsigned Threads = 1);
  ~TDocumentReader() override;

  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return Threads > 1 ? Replaced : P.Replaced; }

  bool NextPage(TRecordingPage& Page) override;

 private:
  // Consecutive pages of the document, parsed by one thread.
  struct TBatch {
    std::int64_t First = 0;             // the index of its first page
    std::size_t Count = 0;              // its pages
    std::string_view Text;              // the document's text from its first page to the token after its last
    std::vector<TRecordingPage> Pages;  // the pages parsed cleanly, in order
    std::vector<std::int64_t> Replaced;  // the characters replaced in each of them
    bool Done = false;                   // parsed: Pages.size() < Count when a page could not be
    std::size_t Handed = 0;              // pages handed out
  };

  // The text after a byte order mark, which some editors put in front of UTF-8.
  std::string_view P_Text() const { return {Json.data() + Start, Json.size() - Start}; }

  // Starts iterating the document.
  void Iterate();
  od::value RootValue();
  // Points Next and End at the pages, from the start of the document; false when it has none.
  bool FindPages();
  // The next page, read on the caller's thread in document order.
  bool ReadNextPage(TRecordingPage& Page);

  // The parallel reading.
  void StartThreads();
  void StopThreads();
  void Work();
  // Takes the next batch off the document; false when no page is left to take cleanly.
  bool SplitBatch(TBatch& Batch);
  void ParseBatch(TBatch& Batch, od::parser& Parser, TRecordingParser& Pages, std::vector<char>& Buffer);
  // Goes on from page Index on the caller's thread: the threads are stopped and the document is
  // read again up to that page.
  void ReadSeriallyFrom(std::int64_t Index);

  std::optional<TOptionRules> Rules;
  TRecordingParser P;
  std::unique_ptr<TDocumentText> Owned;
  const TDocumentText& Json;
  std::size_t Start = 0;
  od::parser Parser;
  od::document Doc;
  TRecordingHeader H;
  bool HasPages = false;
  bool InPages = false;
  od::array_iterator Next;
  od::array_iterator End;
  std::int64_t PageIndex = 0;

  static constexpr unsigned MaxThreads = 64;
  // A batch holds at most BatchPages pages (as a file's do), and ends with the page that reaches
  // BatchBytes of text.
  const unsigned Threads;
  std::int64_t Replaced = 0;  // with threads: counted up to the last page handed out
  bool Started = false;
  bool Serial = false;  // the threads are done: the rest is read on the caller's thread
  std::mutex Lock;
  std::condition_variable Handed;  // a batch was handed out or taken off the document: room for another
  std::condition_variable Parsed;  // a batch was parsed, or the document has no more to take
  std::deque<std::unique_ptr<TBatch>> Flight;  // taken off the document, not yet handed out, in order
  bool Splitting = false;                      // a thread is taking a batch off the document
  bool SplitEnded = false;                     // no page is left to take cleanly
  bool TakenAll = false;                       // every page was taken
  std::int64_t SplitTo = 0;                    // the pages taken so far
  bool Stopping = false;
  std::vector<std::thread> Workers;
};

}  // namespace velto::recording
