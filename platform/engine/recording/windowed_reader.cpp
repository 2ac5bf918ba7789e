#include "platform/engine/recording/windowed_reader.h"

#include <simdjson.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/engine/recording/document_scan.h"
#include "platform/engine/recording/messages.h"
#include "platform/engine/recording/parser.h"

namespace velto::recording {

// The reader of a document file.
class TWindowedDocumentReader final : public TRecordingSource {
 public:
  TWindowedDocumentReader(std::string Name, TFileDescriptor File, const TOptionRules* Rules,
                          TTextEncoding Encoding, unsigned Threads);
  ~TWindowedDocumentReader() override;

  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return Replaced; }
  // The constructor checked every page: a document with a fault never gets this far.
  std::int64_t TotalPages() const override { return static_cast<std::int64_t>(PageCount); }
  bool NextPage(TRecordingPage& Page) override;

 private:
  // Consecutive pages, parsed together.
  struct TBatch {
    std::size_t First = 0;  // the index of its first page
    std::size_t Count = 0;
    std::uint64_t Begin = 0;  // its text: from the first page's "{" to one past the last's "}"
    std::uint64_t End = 0;
    std::vector<TRecordingPage> Pages;   // parsed, in order
    std::vector<std::int64_t> Replaced;  // the characters replaced in each
    std::exception_ptr Fault;            // what the page after the parsed ones raised
    bool Done = false;
    std::size_t Handed = 0;
  };
  class TBatchQueue;
  class TSkeletonPlaces;
  class TBatchPlaces;

  // The text's line and column at Offset, counted from the file.
  std::pair<std::int64_t, std::int64_t> PlaceOf(std::uint64_t Offset) const;
  [[noreturn]] void FailAtOffset(std::uint64_t Offset, std::string_view What) const;
  // Hands the text up to End, read again from its start, to Feed in parts, until Feed returns false.
  void ReadAgain(std::uint64_t End, const std::function<bool(std::string_view)>& Feed) const;
  // Whether the text ends with an object or an array left open, as a message tells it.
  bool WholeEndsOpen() const;
  // Up to Size bytes of the text from Offset on, for a message.
  std::string TextAt(std::uint64_t Offset, std::size_t Size) const;
  // Where the first string fault of its kind lies in the text, read again.
  std::uint64_t FindStringFault(TStringFaultFinder::EFault Fault) const;
  // Reads Size bytes of the text at Offset.
  void ReadText(std::uint64_t Offset, std::size_t Size, char* Into) const;
  void CheckUnchanged() const;
  [[noreturn]] void FailChanged() const;

  void ReadHeader();
  // Reads the skeleton's pages up to the first that is no page object or that is not followed by
  // a comma or the end of the array: the fault, if any, is kept in SkeletonFault. The first
  // element, when it is an object, stands for the run of pages the scan found.
  void CountPages();
  // Parses every page before the skeleton's fault.
  void CheckPages();
  // Scratch, when given, takes each page in turn, which is then dropped (the check): the batch keeps
  // no page.
  void ParseBatch(TBatch& Batch, TRecordingParser& Pages, od::parser& Parser, TRecordingPage* Scratch,
                  std::vector<char>& Buffer) const;

  std::optional<TOptionRules> Rules;
  TRecordingParser P;
  TFileDescriptor File;
  struct stat Status {};
  const unsigned Threads;
  TDocumentScan Scan;
  std::unique_ptr<TSkeletonPlaces> SkeletonPlaces;
  od::parser Parser;
  od::document Doc;
  simdjson::padded_string Skeleton;
  TRecordingHeader H;
  std::size_t PageCount = 0;  // the pages before SkeletonFault
  std::exception_ptr SkeletonFault;
  bool HasPages = false;
  std::vector<TDocumentScan::TBatch> Batches;  // of the pages before SkeletonFault
  bool Ended = false;
  std::unique_ptr<TBatchQueue> Queue;
  std::unique_ptr<TBatch> Current;
  std::int64_t Replaced = 0;
};

namespace {

constexpr unsigned MaxThreads = 64;

}  // namespace

// Places in the skeleton are places in the text it stands for.
class TWindowedDocumentReader::TSkeletonPlaces final : public TTextPlaces {
 public:
  explicit TSkeletonPlaces(const TWindowedDocumentReader& R) : R(R) {}
  std::pair<std::int64_t, std::int64_t> PlaceOf(std::size_t Offset) const override {
    return R.PlaceOf(R.Scan.OffsetOf(Offset));
  }
  bool WholeEndsOpen() const override { return R.WholeEndsOpen(); }
  std::string TextAt(std::size_t Offset, std::size_t Size) const override {
    return R.TextAt(R.Scan.OffsetOf(Offset), Size);
  }

 private:
  const TWindowedDocumentReader& R;
};

// A batch is "[" followed by the text from its first page to the end of its last, then "]".
class TWindowedDocumentReader::TBatchPlaces final : public TTextPlaces {
 public:
  TBatchPlaces(const TWindowedDocumentReader& R, std::uint64_t Begin) : R(R), Begin(Begin) {}
  std::pair<std::int64_t, std::int64_t> PlaceOf(std::size_t Offset) const override {
    return R.PlaceOf(Begin + (Offset > 0 ? Offset - 1 : 0));
  }
  bool WholeEndsOpen() const override { return R.WholeEndsOpen(); }
  std::string TextAt(std::size_t Offset, std::size_t Size) const override {
    return R.TextAt(Begin + (Offset > 0 ? Offset - 1 : 0), Size);
  }

 private:
  const TWindowedDocumentReader& R;
  const std::uint64_t Begin;
};

// Parses a run of batches on Threads threads, a few batches a thread ahead of the caller, and
// hands them out in order. With one thread the caller's thread parses each when it is asked for.
class TWindowedDocumentReader::TBatchQueue {
 public:
  // Keep: whether the batches keep their pages (else they are only checked).
  TBatchQueue(const TWindowedDocumentReader& R, std::size_t From, std::size_t To, unsigned Threads, bool Keep)
      : R(R),
        Keep(Keep),
        Taken(From),
        Handed(From),
        To(To),
        Window(2 * std::size_t{Threads}),
        Pages(R.P.Name, R.Rules ? &*R.Rules : nullptr, R.P.Encoding) {
    Pages.SharePictureFiles(R.P.SharedPictureFiles());
    // No more threads than batches: a short document is parsed on the caller's thread.
    const std::size_t threads = std::min<std::size_t>(Threads, To - From);
    if (threads < 2) return;
    try {
      for (std::size_t i = 0; i < threads; ++i) Workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (Workers.empty()) return;  // no thread to be had: the caller's thread parses
    }
  }
  ~TBatchQueue() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      Stopping = true;
    }
    Room.notify_all();
    for (std::thread& worker : Workers) worker.join();
  }
  TBatchQueue(const TBatchQueue&) = delete;
  TBatchQueue& operator=(const TBatchQueue&) = delete;

  // The next batch, parsed; null after the last.
  std::unique_ptr<TBatch> Next() {
    if (Workers.empty()) {
      if (Handed == To) return nullptr;
      auto batch = Make(Handed++);
      R.ParseBatch(*batch, Pages, Parser, Keep ? nullptr : &Scratch, Buffer);
      return batch;
    }
    std::unique_lock<std::mutex> guard(Lock);
    if (Handed == To) return nullptr;
    Ready.wait(guard, [&] { return !Flight.empty() && Flight.front()->Done; });
    std::unique_ptr<TBatch> batch = std::move(Flight.front());
    Flight.pop_front();
    ++Handed;
    guard.unlock();
    Room.notify_one();  // one batch out: room for one more
    return batch;
  }

 private:
  std::unique_ptr<TBatch> Make(std::size_t Index) const {
    auto batch = std::make_unique<TBatch>();
    const TDocumentScan::TBatch& plan = R.Batches[Index];
    batch->First = static_cast<std::size_t>(plan.First);
    batch->Count = static_cast<std::size_t>(plan.Count);
    batch->Begin = plan.Begin;
    batch->End = plan.End;
    return batch;
  }

  void Work() {
    TRecordingParser pages(R.P.Name, R.Rules ? &*R.Rules : nullptr, R.P.Encoding);
    pages.SharePictureFiles(R.P.SharedPictureFiles());
    od::parser parser;
    std::vector<char> buffer;
    TRecordingPage scratch;
    for (;;) {
      TBatch* batch = nullptr;
      {
        std::unique_lock<std::mutex> guard(Lock);
        Room.wait(guard, [&] { return Stopping || Taken == To || Taken < Handed + Window; });
        if (Stopping || Taken == To) return;
        Flight.push_back(Make(Taken++));
        batch = Flight.back().get();
      }
      R.ParseBatch(*batch, pages, parser, Keep ? nullptr : &scratch, buffer);
      bool first = false;
      {
        std::lock_guard<std::mutex> guard(Lock);
        batch->Done = true;
        first = Flight.front().get() == batch;  // the caller waits for no other
      }
      if (first) Ready.notify_one();
    }
  }

  const TWindowedDocumentReader& R;
  const bool Keep;
  std::size_t Taken;   // the next batch to parse
  std::size_t Handed;  // the next batch to hand out
  const std::size_t To;
  const std::size_t Window;
  std::mutex Lock;
  std::condition_variable Room;                // a batch was handed out: room for another
  std::condition_variable Ready;               // a batch was parsed
  std::deque<std::unique_ptr<TBatch>> Flight;  // batches Handed to Taken - 1
  bool Stopping = false;
  std::vector<std::thread> Workers;
  // The caller's thread's own, without workers.
  TRecordingParser Pages;
  od::parser Parser;
  std::vector<char> Buffer;
  TRecordingPage Scratch;
};

TWindowedDocumentReader::TWindowedDocumentReader(std::string Name, TFileDescriptor File,
                                                 const TOptionRules* Rules, TTextEncoding Encoding,
                                                 unsigned Threads)
    : Rules(Rules ? std::optional<TOptionRules>(*Rules) : std::nullopt),
      P(std::move(Name), this->Rules ? &*this->Rules : nullptr, Encoding),
      File(std::move(File)),
      Threads(std::clamp(Threads, 1u, MaxThreads)) {
  if (::fstat(this->File.Get(), &Status) != 0)
    P.FailFile(std::string("cannot read the recording: ") + std::strerror(errno));
  char start[4] = {};
  const std::int64_t got = ReadFully(this->File.Get(), start, sizeof start, 0);
  const std::string foreign = ForeignEncodingProblem({start, got > 0 ? static_cast<std::size_t>(got) : 0});
  if (!foreign.empty()) P.FailFile(foreign);
  std::int64_t offset = 0;
  Scan = ScanDocument([&](char* Buffer, std::size_t Size) -> std::size_t {
    const std::int64_t got = ReadSome(this->File.Get(), Buffer, Size, offset);
    if (got < 0) P.FailFile(std::string("cannot read the recording: ") + std::strerror(errno));
    offset += got;
    return static_cast<std::size_t>(got);
  });
  if (offset != Status.st_size) FailChanged();
  CheckUnchanged();
  if (!Scan.HasToken) P.FailFile("the recording is empty: expected a recording object");
  // What the JSON parser finds first in a whole text, in its order.
  // (Where a string fault lies is found as for a whole text, reading the file again.)
  if (Scan.EndsInString)
    FailAtOffset(FindStringFault(TStringFaultFinder::EFault::UnclosedString),
                 JsonProblem(simdjson::UNCLOSED_STRING));
  if (Scan.HasControl)
    FailAtOffset(FindStringFault(TStringFaultFinder::EFault::ControlInString),
                 JsonProblem(simdjson::UNESCAPED_CHARS));
  if (Scan.FirstBadUtf8 != TDocumentScan::None) FailAtOffset(Scan.FirstBadUtf8, InvalidUtf8Problem);
  SkeletonPlaces = std::make_unique<TSkeletonPlaces>(*this);
  ReadHeader();
  CountPages();
  CheckPages();
}

TWindowedDocumentReader::~TWindowedDocumentReader() = default;

void TWindowedDocumentReader::ReadHeader() {
  Skeleton = simdjson::padded_string(Scan.Skeleton);
  Scan.Skeleton = std::string();
  P.SetPart(std::string_view(Skeleton.data(), Skeleton.size()), *SkeletonPlaces);
  if (error_code e = Parser.iterate(Skeleton).get(Doc)) P.FailJson(e, nullptr);
  P.SetDocument(&Doc);
  od::value root = P.Root();
  HasPages = P.ReadHeader(root, H, true);
  P.ExpectEnd();
  Replaced = P.Replaced;
}

void TWindowedDocumentReader::CountPages() {
  if (!HasPages) return;
  od::array_iterator next;
  od::array_iterator end;
  if (!P.FindPages(next, end)) return;
  try {
    for (bool run = true; next != end; ++next, run = false) {
      TRecordingParser::TStep pages(P, "pages");
      TRecordingParser::TStep index(P, static_cast<std::int64_t>(PageCount));
      auto value = *next;
      if (error_code e = value.error()) P.FailJson(e, nullptr);
      od::value page = std::move(value).value_unsafe();
      // Only the run can be an object: what follows it is the array's first fault (a value that is
      // not an object, or a page without a comma before it, which the parser does not hand out).
      od::json_type type;
      if (page.type().get(type) || type != od::json_type::object || !run || Scan.RunPages == 0) {
        TRecordingPage none;
        P.ReadPage(page, none, H);  // raises what the page is
        throw ERecordingError(P.Name + ": the recording changed while it was read");
      }
      PageCount = static_cast<std::size_t>(Scan.RunPages);
    }
  } catch (const ERecordingError&) {
    SkeletonFault = std::current_exception();
  }
  if (PageCount > 0) Batches = std::move(Scan.Batches);
}

void TWindowedDocumentReader::CheckPages() {
  if (!Batches.empty()) {
    TBatchQueue queue(*this, 0, Batches.size(), Threads, false);
    while (auto batch = queue.Next())
      if (batch->Fault) std::rethrow_exception(batch->Fault);
  }
  if (SkeletonFault) std::rethrow_exception(SkeletonFault);
}

bool TWindowedDocumentReader::NextPage(TRecordingPage& Page) {
  Page.Clear();
  if (Ended || Batches.empty()) return false;
  if (!Queue) Queue = std::make_unique<TBatchQueue>(*this, 0, Batches.size(), Threads, true);
  if (!Current || Current->Handed == Current->Pages.size()) {
    Current = Queue->Next();
    if (!Current) {
      Ended = true;
      Queue.reset();
      return false;
    }
    // Every page parsed cleanly before the first was handed out.
    if (Current->Fault) FailChanged();
  }
  std::swap(Page, Current->Pages[Current->Handed]);
  Replaced += Current->Replaced[Current->Handed];
  ++Current->Handed;
  return true;
}

void TWindowedDocumentReader::ParseBatch(TBatch& Batch, TRecordingParser& Pages, od::parser& Parser,
                                         TRecordingPage* Scratch, std::vector<char>& Buffer) const {
  if (!Scratch) Batch.Pages.reserve(Batch.Count);
  std::size_t parsed = 0;
  try {
    const std::size_t size = static_cast<std::size_t>(Batch.End - Batch.Begin);
    const std::size_t length = size + 2;
    if (length > TextLimit) {
      // Larger than the parser takes (such a page is a batch of its own): refused before its
      // text is read into memory.
      TRecordingParser::TStep step(Pages, "pages");
      TRecordingParser::TStep at(Pages, static_cast<std::int64_t>(Batch.First));
      const auto [line, column] = PlaceOf(Batch.Begin);
      Pages.FailAt(line, column, PageTooLongProblem());
    }
    Buffer.resize(length + simdjson::SIMDJSON_PADDING);
    Buffer[0] = '[';
    ReadText(Batch.Begin, size, Buffer.data() + 1);
    Buffer[length - 1] = ']';
    std::memset(Buffer.data() + length, 0, simdjson::SIMDJSON_PADDING);
    const TBatchPlaces places(*this, Batch.Begin);
    Pages.SetPart(std::string_view(Buffer.data(), length), places);
    od::document doc;
    if (error_code e =
            Parser.iterate(simdjson::padded_string_view(Buffer.data(), length, Buffer.size())).get(doc))
      Pages.FailJson(e, nullptr);
    Pages.SetDocument(&doc);
    od::array array;
    if (error_code e = doc.get_array().get(array)) Pages.FailJson(e, nullptr);
    std::size_t index = Batch.First;
    for (auto element : array) {
      TRecordingParser::TStep step(Pages, "pages");
      TRecordingParser::TStep at(Pages, static_cast<std::int64_t>(index++));
      if (error_code e = element.error()) Pages.FailJson(e, nullptr);
      od::value&& page = std::move(element).value_unsafe();
      TRecordingPage* out = Scratch;
      if (out)
        out->Clear();
      else
        out = &Batch.Pages.emplace_back();
      const std::int64_t before = Pages.Replaced;
      Pages.ReadPage(page, *out, H);
      Batch.Replaced.push_back(Pages.Replaced - before);
      if (++parsed == Batch.Count) break;
    }
    if (parsed != Batch.Count) FailChanged();
  } catch (...) {
    if (Batch.Pages.size() > Batch.Replaced.size()) Batch.Pages.pop_back();
    Batch.Fault = std::current_exception();
  }
}

std::pair<std::int64_t, std::int64_t> TWindowedDocumentReader::PlaceOf(std::uint64_t Offset) const {
  std::int64_t line = 1;
  std::int64_t column = 1;
  std::uint64_t seen = 0;
  ReadAgain(Offset, [&](std::string_view Part) {
    seen += Part.size();
    const char* begin = Part.data();
    const char* end = begin + Part.size();
    if (const std::int64_t lines = std::count(begin, end, '\n'); lines > 0) {
      line += lines;
      column = 1;
      begin = static_cast<const char*>(::memrchr(begin, '\n', Part.size())) + 1;
    }
    // Columns count characters, not the bytes of a UTF-8 sequence.
    column += std::count_if(begin, end, [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; });
    return true;
  });
  if (seen < Offset) return {0, 0};  // the file cannot be read: no place
  return {line, column};
}

void TWindowedDocumentReader::FailAtOffset(std::uint64_t Offset, std::string_view What) const {
  if (Offset == TStringFaultFinder::None) P.FailAt(0, 0, What);
  const auto [line, column] = PlaceOf(Offset);
  P.FailAt(line, column, What);
}

std::string TWindowedDocumentReader::TextAt(std::uint64_t Offset, std::size_t Size) const {
  if (Offset >= Scan.Size) return {};
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(Size, Scan.Size - Offset)), '\0');
  const std::int64_t got = ReadFully(File.Get(), text.data(), text.size(), static_cast<std::int64_t>(Scan.Bom + Offset));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

void TWindowedDocumentReader::ReadAgain(std::uint64_t End, const std::function<bool(std::string_view)>& Feed) const {
  std::vector<char> chunk(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < End;) {
    const std::int64_t got =
        ReadFully(File.Get(), chunk.data(), chunk.size(), static_cast<std::int64_t>(Scan.Bom + at));
    if (got <= 0) return;
    const std::size_t part =
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(got), End - at));
    if (!Feed(std::string_view(chunk.data(), part))) return;
    at += part;
  }
}

bool TWindowedDocumentReader::WholeEndsOpen() const {
  // Asked only for a message: the text is read again, as the whole text would be looked at.
  TOpenEndFinder finder;
  ReadAgain(Scan.Size, [&](std::string_view Part) {
    finder.Feed(Part);
    return true;
  });
  return finder.EndsOpen();
}

std::uint64_t TWindowedDocumentReader::FindStringFault(TStringFaultFinder::EFault Fault) const {
  TStringFaultFinder finder(Fault);
  ReadAgain(Scan.Size, [&](std::string_view Part) { return finder.Feed(Part); });
  return finder.Offset();
}

void TWindowedDocumentReader::ReadText(std::uint64_t Offset, std::size_t Size, char* Into) const {
  CheckUnchanged();
  const std::int64_t got = ReadFully(File.Get(), Into, Size, static_cast<std::int64_t>(Scan.Bom + Offset));
  if (got < 0) P.FailFile(std::string("cannot read the recording: ") + std::strerror(errno));
  if (static_cast<std::size_t>(got) != Size) FailChanged();
}

void TWindowedDocumentReader::CheckUnchanged() const {
  struct stat now {};
  if (::fstat(File.Get(), &now) != 0 || now.st_size != Status.st_size ||
      now.st_mtim.tv_sec != Status.st_mtim.tv_sec || now.st_mtim.tv_nsec != Status.st_mtim.tv_nsec)
    FailChanged();
}

void TWindowedDocumentReader::FailChanged() const {
  P.FailFile("the recording changed while it was read: it must stay as it is until its export is complete");
}

std::unique_ptr<TRecordingSource> OpenDocumentFile(std::string Name, TFileDescriptor File,
                                                   const TOptionRules* Rules, TTextEncoding Encoding,
                                                   unsigned Threads) {
  return std::make_unique<TWindowedDocumentReader>(std::move(Name), std::move(File), Rules, Encoding,
                                                   Threads);
}

}  // namespace velto::recording
