// The stream form of a recording: one line at a time, the header on the first line that is not
// blank, then a page a line, so that memory stays flat whatever the length of the stream.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/recording/messages.h"
#include "platform/engine/recording/parser.h"
#include <velto/recording.h>

namespace velto::recording {

// The stream form: one line at a time, the header on the first line that is not blank.
class TStreamReader final : public TRecordingSource {
 public:
  // Read fills a buffer and returns the bytes it got, 0 at the end.
  using TRead = std::function<std::size_t(char* Buffer, std::size_t Size)>;

  // Rules, when given, are copied: the reader checks the options by them.
  TStreamReader(std::string Name, TRead Read, const TOptionRules* Rules, TTextEncoding Encoding);

  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return P.Replaced; }

  bool NextPage(TRecordingPage& Page) override;

 private:
  // The next line into Line, without its line feed; false at the end of the stream.
  bool ReadLine();

  bool NextContentLine();

  // Reads the object on the current line with Read. An error on a line whose object is not closed
  // is told as that: the stream was cut short, or an object was spread over several lines.
  template <class F>
  void ReadLineObject(F&& Read) {
    try {
      Read();
      P.ExpectEnd();
    } catch (const ERecordingError&) {
      if (!EndsOpen(Line)) throw;
      const char* first = FirstToken(Line);
      if (!LineEnded)
        P.Fail(first, "the stream is truncated: its last line ends before the object on it is complete");
      P.Fail(first, "this line is not a complete JSON object: each line of a stream holds one whole object");
    }
  }

  od::value ParseLine(std::string_view Expected);

  std::optional<TOptionRules> Rules;
  TRecordingParser P;
  TRead Read;
  std::vector<char> Chunk;
  std::size_t Used = 0;
  std::size_t Filled = 0;
  bool Ended = false;
  std::string Line;
  std::int64_t LineNo = 0;
  bool LineEnded = false;
  bool LineTooLong = false;  // the line is longer than TextLimit: Line holds only its start
  od::parser Parser;
  od::document Doc;
  TRecordingHeader H;
  std::int64_t PageIndex = 0;
};

}  // namespace velto::recording
