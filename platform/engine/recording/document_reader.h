// The document form of a recording: the whole text is held, the header is read first, then the
// pages one by one.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/recording.h"
#include "platform/engine/recording/parser.h"

namespace velto::recording {

// The whole text of a document recording, followed by the parser's padding. A large text lives in
// memory the system may back with 2 MB pages: reading a 33 MB recording then takes a few dozen
// page faults instead of eight thousand, which cost more than the copy itself.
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

 private:
  static constexpr std::size_t Huge = std::size_t{2} << 20;
  static constexpr std::size_t HugeFrom = std::size_t{4} << 20;
  char* Text = nullptr;
  std::size_t Length = 0;
  std::unique_ptr<char[]> Small;
  char* Base = nullptr;
  std::size_t Mapped = 0;
};

// Reads the file into a text; a file of unknown size (a pipe, a device) is read to its end. Names
// names the file in messages.
std::unique_ptr<TDocumentText> LoadDocumentText(const std::string& FileName, const TRecordingParser& Names);

// The document form: the whole text is held, the header is read first, the pages one by one.
class TDocumentReader final : public TRecordingSource {
 public:
  // Rules, when given, are copied: the reader checks the options by them.
  TDocumentReader(std::string Name, std::unique_ptr<TDocumentText> Text, const TOptionRules* Rules,
                   TTextEncoding Encoding);

  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return P.Replaced; }

  bool NextPage(TRecordingPage& Page) override;

 private:
  // The text after a byte order mark, which some editors put in front of UTF-8.
  std::string_view P_Text() const { return {Json.data() + Start, Json.size() - Start}; }

  od::value RootValue();

  std::optional<TOptionRules> Rules;
  TRecordingParser P;
  std::unique_ptr<TDocumentText> Owned;
  const TDocumentText& Json;
  std::size_t Start = 0;
  od::parser Parser;
  od::document Doc;
  TRecordingHeader H;
  bool InPages = false;
  od::array_iterator Next;
  od::array_iterator End;
  std::int64_t PageIndex = 0;
};

}  // namespace velto::recording
