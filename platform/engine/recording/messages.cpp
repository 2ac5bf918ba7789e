/*
 * Puts what is wrong with a recording into words, and finds in its text the places of faults that
 * a JSON error code alone does not tell. Quoted and ListOf build on Printable, so names taken from
 * a recording stay short and on one line. Two finders walk the text byte by byte, one for nesting
 * and one for strings; they keep their state between calls of Feed, so a text may come in parts,
 * but in order. EndsOpen, UnclosedStringAt and ControlInStringAt run a fresh finder over a text
 * held whole.
 */
#include "platform/engine/recording/messages.h"

#include <cstdint>
#include <string>

namespace velto::recording {

namespace od = simdjson::ondemand;
using simdjson::error_code;

std::string Printable(std::string_view Text) {
  constexpr std::size_t Limit = 40;
  std::size_t n = Text.size();
  if (n > Limit) {
    // Text[n] is the first byte left out. If it continues a UTF-8 character, the cut moves back to
    // that character's first byte: with a two-byte character at 39 and 40, n becomes 39 and the
    // whole character goes.
    n = Limit;
    while (n > 0 && (static_cast<unsigned char>(Text[n]) & 0xC0) == 0x80) --n;  // not inside a character
  }
  std::string s(Text.substr(0, n));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (n < Text.size()) s += "...";
  return s;
}

std::string Quoted(std::string_view Text) {
  std::string s(1, '"');
  s += Printable(Text);
  s += '"';
  return s;
}

std::string_view TypeName(od::json_type Type) {
  switch (Type) {
    case od::json_type::array:
      return "an array";
    case od::json_type::object:
      return "an object";
    case od::json_type::number:
      return "a number";
    case od::json_type::string:
      return "a string";
    case od::json_type::boolean:
      return "true or false";
    case od::json_type::null:
      return "null";
  }
  return "a value";
}

std::string JsonProblem(error_code Error) {
  switch (Error) {
    case simdjson::UNCLOSED_STRING:
      return "malformed JSON: a string is not closed";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
      return "malformed JSON: the text ends before every object and array is closed";
    case simdjson::TAPE_ERROR:
      return "malformed JSON: expected a value, a key, a comma, a colon or a closing bracket here";
    case simdjson::NUMBER_ERROR:
      return "malformed JSON: a number that cannot be read (or too large for a double)";
    case simdjson::UNESCAPED_CHARS:
      return "malformed JSON: a control character in a string (a tab or a line break in a text is written "
             "\\t or \\n)";
    case simdjson::STRING_ERROR:
      return "malformed JSON: a bad escape or control character in a string";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
      return "malformed JSON: expected true, false or null";
    case simdjson::DEPTH_ERROR:
      return "malformed JSON: objects and arrays nested too deeply";
    case simdjson::CAPACITY:
      return "the recording is too large to be read as one document: use the stream form (.jsonl)";
    default:
      return std::string("malformed JSON: ") + simdjson::error_message(Error);
  }
}

// Brackets inside strings do not count, so the string state is tracked first. The two kinds of
// bracket share one count: after {"a": [1 Depth is 2. Closing brackets too many take it below 0,
// which EndsOpen does not report as open.
void TOpenEndFinder::Feed(std::string_view Part) {
  for (const char c : Part) {
    if (Escape) {
      Escape = false;
    } else if (InString) {
      if (c == '\\')
        Escape = true;
      else if (c == '"')
        InString = false;
    } else if (c == '"') {
      InString = true;
    } else if (c == '{' || c == '[') {
      ++Depth;
    } else if (c == '}' || c == ']') {
      --Depth;
    }
  }
}

bool EndsOpen(std::string_view Text) {
  TOpenEndFinder finder;
  finder.Feed(Text);
  return finder.EndsOpen();
}

// Both searches share one walk and differ in what they record. In {"a": "b followed by a line
// break, the open string starts at 6 and the break is at 8: UnclosedString gives 6,
// ControlInString gives 8. At counts on from part to part, so offsets stay those of the whole
// text.
bool TStringFaultFinder::Feed(std::string_view Part) {
  if (Found != None) return false;
  for (std::size_t i = 0; i < Part.size(); ++i, ++At) {
    const auto c = static_cast<unsigned char>(Part[i]);
    if (!InString) {
      if (c == '"') {
        InString = true;
        Start = At;
      }
      continue;
    }
    if (Escape) {
      Escape = false;
      if (Fault == EFault::ControlInString && c < 0x20) Found = At;
    } else if (c == '\\') {
      Escape = true;
    } else if (c == '"') {
      InString = false;
    } else if (c < 0x20 && (Fault == EFault::ControlInString || c == '\n')) {
      Found = Fault == EFault::ControlInString ? At : Start;
    }
    if (Found != None) return false;
  }
  return true;
}

std::uint64_t TStringFaultFinder::Offset() const {
  if (Found != None || Fault == EFault::ControlInString) return Found;
  // For an unclosed string the end of the text counts as a line end does, so this answer holds
  // only once the last part is fed.
  return InString ? Start : None;
}

namespace {
const char* Find(std::string_view Text, TStringFaultFinder::EFault Fault) {
  TStringFaultFinder finder(Fault);
  finder.Feed(Text);
  const std::uint64_t at = finder.Offset();
  return at == TStringFaultFinder::None ? nullptr : Text.data() + at;
}
}  // namespace

const char* UnclosedStringAt(std::string_view Text) {
  return Find(Text, TStringFaultFinder::EFault::UnclosedString);
}

const char* ControlInStringAt(std::string_view Text) {
  return Find(Text, TStringFaultFinder::EFault::ControlInString);
}

std::string ListOf(std::span<const std::string_view> Names, std::string_view Last) {
  std::string s;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) s += i + 1 == Names.size() ? std::string(" ") + std::string(Last) + " " : std::string(", ");
    s += Quoted(Names[i]);
  }
  return s;
}

std::string ForeignEncodingProblem(std::string_view Start) {
  // UTF-32 first: its little-endian mark starts as UTF-16's does.
  std::string_view encoding;
  // The length is given because these marks hold zero bytes, at which a plain literal would end.
  if (Start.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      Start.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    encoding = "UTF-32";
  else if (Start.starts_with("\xFF\xFE") || Start.starts_with("\xFE\xFF"))
    encoding = "UTF-16";
  if (encoding.empty()) return {};
  std::string s = "the recording is ";
  s.append(encoding)
      .append(" (it starts with a ")
      .append(encoding)
      .append(" byte-order mark); it must be UTF-8");
  return s;
}

namespace {
std::string LimitText() { return "4 GB (" + std::to_string(TextLimit) + " bytes)"; }
}  // namespace

std::string HeldTextTooLongProblem() {
  return "a document that is not a file (a pipe, a device) is held whole in memory, up to " + LimitText() +
         ", and this one is longer: write it to a file first, or use the stream form (.jsonl, or - for "
         "standard input)";
}

std::string LineTooLongProblem() {
  return "this line is longer than " + LimitText() + ", the most a line of a stream may hold";
}

std::string PageTooLongProblem() {
  return "this page is longer than " + LimitText() + ", the most a page may hold";
}

const char* FirstToken(std::string_view Text) {
  std::size_t i = Text.find_first_not_of(" \t\r\n");
  // A text of nothing but white space gives its end, a place that can still be turned into a line
  // and column.
  return Text.data() + (i == std::string_view::npos ? Text.size() : i);
}

}  // namespace velto::recording
