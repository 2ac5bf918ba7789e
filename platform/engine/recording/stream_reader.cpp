/*
 * Pulls chunks of bytes from a callback, cuts them into lines and parses each line that is not
 * blank as a JSON document of its own. The constructor takes the header from the first such line;
 * each NextPage call then reads one more against that header. The line buffer, the parser and the
 * document are reused, so a parsed value must not be used after the next line is read.
 */
#include "platform/engine/recording/stream_reader.h"

#include <cstring>

#include "platform/engine/recording/messages.h"

namespace velto::recording {

// P keeps a pointer into the Rules member, so Rules must stay declared, and thus built, before P.
TStreamReader::TStreamReader(std::string Name, TRead Read, const TOptionRules* Rules, TTextEncoding Encoding)
    : Rules(Rules ? std::optional<TOptionRules>(*Rules) : std::nullopt),
      P(std::move(Name), this->Rules ? &*this->Rules : nullptr, Encoding),
      Read(std::move(Read)),
      Chunk(64 * 1024) {
  if (!NextContentLine()) P.FailFile("the stream is empty: expected the header object on its first line");
  if (LineTooLong) P.FailAt(LineNo, 0, LineTooLongProblem());
  ReadLineObject([&] {
    od::value root = ParseLine("a header object");
    P.ReadHeader(root, H, false);
  });
}

bool TStreamReader::NextPage(TRecordingPage& Page) {
  Page.Clear();
  if (!NextContentLine()) return false;
  TRecordingParser::TStep pages(P, "pages");
  TRecordingParser::TStep index(P, PageIndex++);
  if (LineTooLong) P.FailAt(LineNo, 0, LineTooLongProblem());
  ReadLineObject([&] {
    od::value root = ParseLine("a page object");
    P.ReadPage(root, Page, H);
  });
  return true;
}

bool TStreamReader::ReadLine() {
  Line.clear();
  bool any = false;
  for (;;) {
    if (Used == Filled) {
      Used = Filled = 0;
      if (!Ended) Filled = Read(Chunk.data(), Chunk.size());
      if (Filled == 0) {
        Ended = true;
        if (!any) return false;
        ++LineNo;
        // The last line came without a line feed; ReadLineObject tells a truncated stream by this.
        LineEnded = false;
        return true;
      }
    }
    const char* start = Chunk.data() + Used;
    std::size_t available = Filled - Used;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', available));
    std::size_t n = feed ? static_cast<std::size_t>(feed - start) : available;
    if (Line.size() + n > TextLimit) {
      // The parser could not take the line: it is read no further, and its reader fails.
      LineTooLong = true;
      ++LineNo;
      return true;
    }
    // A line near the limit grows once to the most it may hold (and the parser's padding): to
    // double it from there would copy gigabytes into twice the room.
    if (Line.size() + n > Line.capacity() && Line.capacity() >= TextLimit / 4)
      Line.reserve(TextLimit + simdjson::SIMDJSON_PADDING);
    Line.append(start, n);
    any = true;
    // Steps over the line feed too: of "ab\ncd" the first call takes "ab" and leaves Used at 3,
    // the next takes "cd" and refills the chunk to go on with the same line.
    Used += feed ? n + 1 : n;
    if (feed) {
      ++LineNo;
      LineEnded = true;
      return true;
    }
  }
}

bool TStreamReader::NextContentLine() {
  while (ReadLine()) {
    if (LineNo == 1) {
      const std::string foreign = ForeignEncodingProblem(Line);
      if (!foreign.empty()) P.FailFile(foreign);
      if (Line.starts_with(Bom)) Line.erase(0, Bom.size());
    }
    // A line too long may hold only blanks so far; it must still reach the caller, which fails on
    // it.
    if (LineTooLong || Line.find_first_not_of(" \t\r") != std::string::npos) return true;
  }
  return false;
}

od::value TStreamReader::ParseLine(std::string_view Expected) {
  // Must come before SetText and iterate, which keep views of the buffer: growing it later could
  // move the text from under them.
  Line.reserve(Line.size() + simdjson::SIMDJSON_PADDING);
  P.SetText(Line, LineNo, true);
  const char* first = FirstToken(Line);
  error_code e =
      Parser.iterate(simdjson::padded_string_view(Line.data(), Line.size(), Line.capacity())).get(Doc);
  if (e) P.FailJson(e, first);
  P.SetDocument(&Doc);
  od::json_type type;
  if (error_code t = Doc.type().get(type)) P.FailJson(t, first);
  if (type != od::json_type::object)
    P.Fail(first, "expected " + std::string(Expected) + ", found " + std::string(TypeName(type)));
  od::value root;
  if (error_code g = Doc.get_value().get(root)) P.FailJson(g, first);
  return root;
}

}  // namespace velto::recording
