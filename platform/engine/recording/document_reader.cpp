/*
 * Loads a document recording into padded memory and reads its header and then its pages, on the
 * caller's thread or ahead of it on several. With threads, Work repeats two steps: SplitBatch cuts
 * a run of pages off the shared document, one thread at a time, and ParseBatch parses a copy of it
 * in parallel. Flight holds the batches in document order, and NextPage hands out pages from its
 * front. Lock guards Flight and the flags; the document's iterators belong to whichever thread has
 * set Splitting. When a page cannot be taken, ReadSeriallyFrom joins the threads before it touches
 * the document again.
 */
#include "platform/engine/recording/document_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/classlib/file_descriptor.h"
#include "platform/engine/recording/messages.h"

namespace velto::recording {

TDocumentText::TDocumentText(std::size_t Size) : Length(Size) {
  const std::size_t need = Size + simdjson::SIMDJSON_PADDING;
  if (need >= HugeFrom) {
    // One spare 2 MB unit pays for moving the start up to a boundary. A need of 5 MB maps 8 MB:
    // the start moves by less than 2 MB, which leaves more than 6 MB.
    Mapped = (need + 2 * Huge - 1) / Huge * Huge;  // room to start on a 2 MB boundary
    void* base = ::mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    Base = static_cast<char*>(base);
    const auto address = reinterpret_cast<std::uintptr_t>(Base);
    Text = Base + ((address + Huge - 1) / Huge * Huge - address);
    ::madvise(Text, Mapped - static_cast<std::size_t>(Text - Base), MADV_HUGEPAGE);  // a hint only
  } else {
    Small = std::make_unique<char[]>(need);
    Text = Small.get();
  }
  std::memset(Text + Size, 0, simdjson::SIMDJSON_PADDING);
}
TDocumentText::~TDocumentText() {
  if (Base) ::munmap(Base, Mapped);
}
void TDocumentText::Grow(std::size_t Size) {
  if (Size <= Length) return;
  // The text keeps its distance from Base, because mremap moves the mapping as a whole and both
  // the old bytes and the munmap in the destructor depend on that.
  const std::size_t offset = Base ? static_cast<std::size_t>(Text - Base) : 0;
  if (Base && offset + Size + simdjson::SIMDJSON_PADDING > Mapped) {
    const std::size_t mapped = (offset + Size + simdjson::SIMDJSON_PADDING + Huge - 1) / Huge * Huge;
    void* base = ::mremap(Base, Mapped, mapped, MREMAP_MAYMOVE);
    if (base == MAP_FAILED) throw std::bad_alloc();
    Base = static_cast<char*>(base);
    Mapped = mapped;
    Text = Base + offset;
  } else if (!Base) {
    TDocumentText grown(Size);  // mapped once it is large
    std::memcpy(grown.Text, Text, Length);
    // After the swaps, grown owns the old buffer and frees it on leaving the block; Length is set
    // below for both ways of growing.
    std::swap(Text, grown.Text);
    std::swap(Small, grown.Small);
    std::swap(Base, grown.Base);
    std::swap(Mapped, grown.Mapped);
  }
  Length = Size;
  std::memset(Text + Length, 0, simdjson::SIMDJSON_PADDING);
}

std::unique_ptr<TDocumentText> LoadDocumentText(int File, const TRecordingParser& Names) {
  auto fail = [&] { Names.FailFile(std::string("cannot read the recording: ") + std::strerror(errno)); };
  struct stat status {};
  if (::fstat(File, &status) != 0) fail();
  auto readInto = [&](char* Buffer, std::size_t Size) {
    const std::int64_t got = ReadFully(File, Buffer, Size);
    if (got < 0) fail();
    return static_cast<std::size_t>(got);
  };
  if (S_ISREG(status.st_mode)) {
    auto text = std::make_unique<TDocumentText>(static_cast<std::size_t>(status.st_size));
    text->Shrink(readInto(text->data(), text->size()));
    return text;
  }
  // Read to its end, the text doubling its room as it fills, and never more than the parser can
  // take (a device such as /dev/zero has no end).
  auto text = std::make_unique<TDocumentText>(0);
  std::size_t length = 0;
  for (;;) {
    // Room goes from 1 MB to 2 MB, 4 MB and so on. The cap lies one byte above TextLimit so that a
    // text that is too long shows itself: with the cap at the limit, a full buffer would ask for
    // zero bytes and the 0 returned would pass for the end.
    if (length == text->size())
      text->Grow(
          std::min<std::size_t>(std::max<std::size_t>(2 * length, std::size_t{1} << 20), TextLimit + 1));
    const std::size_t got = readInto(text->data() + length, text->size() - length);
    if (got == 0) break;
    length += got;
    if (length > TextLimit) Names.FailFile(HeldTextTooLongProblem());
  }
  text->Shrink(length);
  return text;
}

TDocumentReader::TDocumentReader(std::string Name, std::unique_ptr<TDocumentText> Text,
                                 const TOptionRules* Rules, TTextEncoding Encoding, unsigned Threads)
    : Rules(Rules ? std::optional<TOptionRules>(*Rules) : std::nullopt),
      P(std::move(Name), this->Rules ? &*this->Rules : nullptr, Encoding),
      Owned(std::move(Text)),
      Json(*Owned),
      Threads(std::clamp(Threads, 1u, MaxThreads)) {
  const std::string foreign = ForeignEncodingProblem({Json.data(), std::min<std::size_t>(Json.size(), 4)});
  if (!foreign.empty()) P.FailFile(foreign);
  Start = Json.size() >= 3 && std::string_view(Json.data(), 3) == Bom ? 3 : 0;
  P.SetText(P_Text(), 1, false);
  if (FirstToken(P_Text()) == Json.data() + Json.size())
    P.FailFile("the recording is empty: expected a recording object");
  // The header is read through to the end of the document first, so FindPages has to go back to
  // the start for the pages.
  Iterate();
  od::value root = RootValue();
  HasPages = P.ReadHeader(root, H, true);
  P.ExpectEnd();
  // With threads, the count starts from what the header replaced, and NextPage adds each page's
  // share as it is handed out.
  Replaced = P.Replaced;
  if (HasPages) FindPages();
}

// The workers use the members of this object, and destroying a thread that is still joinable ends
// the program.
TDocumentReader::~TDocumentReader() { StopThreads(); }

void TDocumentReader::Iterate() {
  const std::size_t length = Json.size() - Start;
  if (error_code e = Parser
                         .iterate(simdjson::padded_string_view(Json.data() + Start, length,
                                                               length + simdjson::SIMDJSON_PADDING))
                         .get(Doc))
    P.FailJson(e, nullptr);
  P.SetDocument(&Doc);
}

bool TDocumentReader::FindPages() {
  // PageIndex and Next move together, so both are reset here.
  PageIndex = 0;
  return InPages = P.FindPages(Next, End);
}

bool TDocumentReader::NextPage(TRecordingPage& Page) {
  if (Threads == 1) return ReadNextPage(Page);
  Page.Clear();
  if (Serial) {
    const std::int64_t before = P.Replaced;
    const bool more = ReadNextPage(Page);
    Replaced += P.Replaced - before;
    return more;
  }
  if (!InPages) return false;
  if (!Started) StartThreads();
  // StartThreads sets Serial when it could not start a single thread.
  if (Serial) return NextPage(Page);
  std::int64_t from = 0;  // the page that the threads could not take
  {
    std::unique_lock<std::mutex> guard(Lock);
    // Waits for the front batch alone, even if later ones are done, as pages leave in document
    // order. An empty Flight ends the wait only when no batch can follow.
    Parsed.wait(guard,
                [&] { return (!Flight.empty() && Flight.front()->Done) || (Flight.empty() && SplitEnded); });
    if (!Flight.empty()) {
      TBatch& batch = *Flight.front();
      if (batch.Handed < batch.Pages.size()) {
        std::swap(Page, batch.Pages[batch.Handed]);
        Replaced += batch.Replaced[batch.Handed];
        // A batch with a failed page never reaches Count, so it stays at the front until the next
        // call finds its parsed pages used up.
        if (++batch.Handed == batch.Count) {
          Flight.pop_front();
          guard.unlock();
          Handed.notify_one();
        }
        return true;
      }
      // With First 40 and 3 pages parsed cleanly, reading goes on from page 43.
      from = batch.First + static_cast<std::int64_t>(batch.Handed);
    } else if (TakenAll) {
      return InPages = false;
    } else {
      from = SplitTo;
    }
  }
  ReadSeriallyFrom(from);
  return NextPage(Page);
}

bool TDocumentReader::ReadNextPage(TRecordingPage& Page) {
  Page.Clear();
  if (!InPages || !(Next != End)) return InPages = false;
  TRecordingParser::TStep pages(P, "pages");
  TRecordingParser::TStep index(P, PageIndex++);
  auto value = *Next;
  if (error_code e = value.error()) P.FailJson(e, nullptr);
  od::value&& page = std::move(value).value_unsafe();
  P.ReadPage(page, Page, H);
  // The page's value is read through the document's own position, so the iterator may step only
  // after ReadPage is done.
  ++Next;
  return true;
}

void TDocumentReader::StartThreads() {
  Started = true;
  try {
    for (unsigned i = 0; i < Threads; ++i) Workers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // If some threads did start, they do all the work.
    if (Workers.empty()) Serial = true;  // no thread to be had: the pages are read here, as with one
  }
}

void TDocumentReader::StopThreads() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    // Set under the lock so that a worker between its test and its wait cannot miss it. A worker
    // that is busy finishes its batch first.
    Stopping = true;
  }
  Handed.notify_all();
  for (std::thread& worker : Workers) worker.join();
  Workers.clear();
}

void TDocumentReader::Work() {
  od::parser parser;
  TRecordingParser pages(P.Name, Rules ? &*Rules : nullptr, P.Encoding);
  pages.SharePictureFiles(P.SharedPictureFiles());
  std::vector<char> buffer;
  // Two batches a thread: 4 threads hold at most 8 in Flight.
  const std::size_t window = 2 * static_cast<std::size_t>(Threads);
  for (;;) {
    auto owned = std::make_unique<TBatch>();
    TBatch* batch = owned.get();
    {
      std::unique_lock<std::mutex> guard(Lock);
      Handed.wait(guard, [&] { return Stopping || SplitEnded || (!Splitting && Flight.size() < window); });
      if (Stopping || SplitEnded) return;
      // The flag, not the lock, reserves the document, so NextPage can hand out pages while this
      // thread skips over others.
      Splitting = true;
    }
    const bool more = SplitBatch(*batch);
    {
      std::lock_guard<std::mutex> guard(Lock);
      Splitting = false;
      SplitEnded = !more;
      SplitTo = batch->First + static_cast<std::int64_t>(batch->Count);
      // Queued under the same lock that frees the document, which keeps Flight in document order.
      // The batch pointer stays valid, since the caller removes no batch before it is Done.
      if (batch->Count > 0) Flight.push_back(std::move(owned));
    }
    if (more) {
      Handed.notify_one();  // the next thread may take the next batch
    } else {
      Handed.notify_all();
      Parsed.notify_one();
    }
    if (batch->Count == 0) continue;
    ParseBatch(*batch, parser, pages, buffer);
    bool first = false;
    {
      std::lock_guard<std::mutex> guard(Lock);
      // From here the caller may use up and free the batch, so it is not touched once the lock is
      // released.
      batch->Done = true;
      first = Flight.front().get() == batch;  // the caller waits for no other
    }
    if (first) Parsed.notify_one();
  }
}

bool TDocumentReader::SplitBatch(TBatch& Batch) {
  Batch.First = SplitTo;
  const char* begin = nullptr;
  const char* end = nullptr;
  while (Batch.Count < BatchPages && static_cast<std::size_t>(end - begin) < BatchBytes) {
    if (!(Next != End)) {
      TakenAll = true;
      break;
    }
    // A page that is not an object, or that cannot be skipped, is left to the caller's thread.
    auto value = *Next;
    if (value.error()) break;
    od::value page = std::move(value).value_unsafe();
    od::object object;
    std::string_view raw;
    if (page.get_object().get(object) || object.raw_json().get(raw)) {
      Batch.Text = {begin, static_cast<std::size_t>(end - begin)};
      return false;
    }
    if (!begin) begin = raw.data();
    end = raw.data() + raw.size();  // the token after the page
    ++Batch.Count;
    ++Next;
  }
  Batch.Text = {begin, static_cast<std::size_t>(end - begin)};
  // A full batch returns true even if it took the last page; the next call then finds none, sets
  // TakenAll and returns false with an empty batch.
  return Batch.Count == BatchPages || static_cast<std::size_t>(end - begin) >= BatchBytes;
}

void TDocumentReader::ParseBatch(TBatch& Batch, od::parser& Parser, TRecordingParser& Pages,
                                 std::vector<char>& Buffer) {
  // The pages as an array of their own: "[" page, page, ... "]".
  const std::size_t length = Batch.Text.size() + 2;
  Buffer.resize(length + simdjson::SIMDJSON_PADDING);
  Buffer[0] = '[';
  std::memcpy(Buffer.data() + 1, Batch.Text.data(), Batch.Text.size());
  Buffer[length - 1] = ']';
  std::memset(Buffer.data() + length, 0, simdjson::SIMDJSON_PADDING);
  Pages.SetText({Buffer.data(), length}, 1, false);
  od::document doc;
  // Returning with no pages parsed makes the caller read the whole batch again.
  if (Parser.iterate(simdjson::padded_string_view(Buffer.data(), length, Buffer.size())).get(doc)) return;
  Pages.SetDocument(&doc);
  od::array array;
  if (doc.get_array().get(array)) return;
  Batch.Pages.reserve(Batch.Count);
  try {
    for (auto element : array) {
      if (element.error() || Batch.Pages.size() == Batch.Count) return;
      od::value&& page = std::move(element).value_unsafe();
      // Added before it is read, so a page that throws is the last one and can be popped, leaving
      // only whole pages.
      TRecordingPage& out = Batch.Pages.emplace_back();
      const std::int64_t before = Pages.Replaced;
      Pages.ReadPage(page, out, H);
      Batch.Replaced.push_back(Pages.Replaced - before);
    }
  } catch (...) {
    // The page is read again on the caller's thread, which raises its fault.
    Batch.Pages.pop_back();
  }
}

void TDocumentReader::ReadSeriallyFrom(std::int64_t Index) {
  // Must come first: the workers use Flight, Next and the document, all of which are replaced
  // below. Pages already parsed ahead are dropped and read again.
  StopThreads();
  Flight.clear();
  Serial = true;
  Iterate();  // a fault met while skipping leaves the document unusable, even rewound
  FindPages();
  for (; PageIndex < Index && Next != End; ++PageIndex) {
    // Stops at a page that cannot be reached, so that the next ReadNextPage meets the fault and
    // raises it.
    if ((*Next).error()) break;
    ++Next;
  }
}

od::value TDocumentReader::RootValue() { return P.Root(); }

}  // namespace velto::recording
