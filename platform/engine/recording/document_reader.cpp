#include "platform/engine/recording/document_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/classlib/file_descriptor.h"
#include "platform/engine/recording/messages.h"

namespace velto::recording {

TDocumentText::TDocumentText(std::size_t Size) : Length(Size) {
  const std::size_t need = Size + simdjson::SIMDJSON_PADDING;
  if (need >= HugeFrom) {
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
std::unique_ptr<TDocumentText> LoadDocumentText(const std::string& FileName, const TRecordingParser& Names) {
  const TFileDescriptor file(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  auto fail = [&] { Names.FailFile(std::string("cannot read the recording: ") + std::strerror(errno)); };
  if (!file.IsOpen()) fail();
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) fail();
  auto readInto = [&](char* Buffer, std::size_t Size) {
    const std::int64_t got = ReadFully(file.Get(), Buffer, Size);
    if (got < 0) fail();
    return static_cast<std::size_t>(got);
  };
  if (S_ISREG(status.st_mode)) {
    auto text = std::make_unique<TDocumentText>(static_cast<std::size_t>(status.st_size));
    text->Shrink(readInto(text->data(), text->size()));
    return text;
  }
  std::string all;
  std::vector<char> chunk(65536);
  for (std::size_t got; (got = readInto(chunk.data(), chunk.size())) > 0;) all.append(chunk.data(), got);
  auto text = std::make_unique<TDocumentText>(all.size());
  std::memcpy(text->data(), all.data(), all.size());
  return text;
}

TDocumentReader::TDocumentReader(std::string Name, std::unique_ptr<TDocumentText> Text,
                                 const TOptionRules* Rules, TTextEncoding Encoding)
    : Rules(Rules ? std::optional<TOptionRules>(*Rules) : std::nullopt),
      P(std::move(Name), this->Rules ? &*this->Rules : nullptr, Encoding),
      Owned(std::move(Text)),
      Json(*Owned) {
  Start = Json.size() >= 3 && std::string_view(Json.data(), 3) == Bom ? 3 : 0;
  P.SetText(P_Text(), 1, false);
  if (FirstToken(P_Text()) == Json.data() + Json.size())
    P.FailFile("the recording is empty: expected a recording object");
  const std::size_t length = Json.size() - Start;
  if (error_code e = Parser
                         .iterate(simdjson::padded_string_view(Json.data() + Start, length,
                                                               length + simdjson::SIMDJSON_PADDING))
                         .get(Doc))
    P.FailJson(e, nullptr);
  P.SetDocument(&Doc);
  od::value root = RootValue();
  bool hasPages = P.ReadHeader(root, H, true);
  P.ExpectEnd();
  if (!hasPages) return;
  // The pages may come before the header's keys: read them on a second pass.
  Doc.rewind();
  root = RootValue();
  od::object object;
  if (error_code e = root.get_object().get(object)) P.FailJson(e, nullptr);
  for (auto result : object) {
    od::field field;
    std::string_view key;
    if (error_code e = std::move(result).get(field)) P.FailJson(e, nullptr);
    if (error_code e = field.unescaped_key().get(key)) P.FailJson(e, nullptr);
    if (key != "pages") continue;
    TRecordingParser::TStep step(P, "pages");
    od::array pages = P.ExpectArray(field.value(), "an array of pages");
    if (error_code e = pages.begin().get(Next)) P.FailJson(e, nullptr);
    if (error_code e = pages.end().get(End)) P.FailJson(e, nullptr);
    InPages = true;
    break;
  }
}

bool TDocumentReader::NextPage(TRecordingPage& Page) {
  Page.Clear();
  if (!InPages || !(Next != End)) return InPages = false;
  TRecordingParser::TStep pages(P, "pages");
  TRecordingParser::TStep index(P, PageIndex++);
  auto value = *Next;
  if (error_code e = value.error()) P.FailJson(e, nullptr);
  od::value&& page = std::move(value).value_unsafe();
  P.ReadPage(page, Page, H);
  ++Next;
  return true;
}

od::value TDocumentReader::RootValue() {
  od::json_type type;
  if (error_code e = Doc.type().get(type)) P.FailJson(e, FirstToken(P_Text()));
  if (type != od::json_type::object)
    P.Fail(FirstToken(P_Text()), "expected a recording object, found " + std::string(TypeName(type)));
  od::value root;
  if (error_code e = Doc.get_value().get(root)) P.FailJson(e, nullptr);
  return root;
}

}  // namespace velto::recording
