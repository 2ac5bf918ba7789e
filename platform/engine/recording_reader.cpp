#include "platform/engine/recording_reader.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <span>
#include <vector>

#include "core/text_helpers.h"
#include "core/units.h"
#include "registry/option_setter.h"

namespace velto {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Text from the recording as a message shows it: on one line, and cut after about 40 bytes.
std::string Printable(std::string_view Text) {
  constexpr std::size_t Limit = 40;
  std::size_t n = Text.size();
  if (n > Limit) {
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

// What a syntax error of the JSON means, for messages.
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

// Whether Text ends with an object or array still open, as a recording cut short does.
bool EndsOpen(std::string_view Text) {
  std::int64_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return inString || depth > 0;
}

// Where the string starts that a text leaves open: the first one that runs into a line end (JSON
// strings hold none), or the last one opened; null when every string is closed.
const char* UnclosedStringAt(std::string_view Text) {
  const char* start = nullptr;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (!start) {
      if (c == '"') start = Text.data() + i;
    } else if (c == '\\') {
      ++i;
    } else if (c == '"') {
      start = nullptr;
    } else if (c == '\n') {
      return start;
    }
  }
  return start;
}

// A step of the path inside the recording: a key, or an index when Index >= 0.
struct TSegment {
  std::string_view Key;
  std::int64_t Index = -1;
};

// A fixed list of keys prepared for matching in the text itself: each key with its closing quote
// as two 8-byte words and masks, so that a key is found with two loads and a few compares.
class TPlainKeys {
 public:
  explicit TPlainKeys(std::span<const std::string_view> Keys) : Count(Keys.size()) {
    for (std::size_t i = 0; i < Count; ++i) {
      char bytes[16] = {};
      unsigned char mask[16] = {};
      const std::size_t n = Keys[i].size();  // at most 15: the quote must fit
      std::memcpy(bytes, Keys[i].data(), n);
      bytes[n] = '"';
      std::memset(mask, 0xFF, n + 1);
      std::memcpy(Words[i], bytes, 16);
      std::memcpy(Masks[i], mask, 16);
    }
  }

  // The index of the key written without escapes at Raw (just after its opening quote), or npos.
  // The 16 bytes read stay inside the text: it is followed by the parser's padding.
  // Likely is tried first: objects mostly list their keys in the usual order.
  std::size_t Find(const char* Raw, std::size_t Likely) const {
    std::uint64_t a, b;
    std::memcpy(&a, Raw, 8);
    std::memcpy(&b, Raw + 8, 8);
    auto is = [&](std::size_t i) {
      return (((a ^ Words[i][0]) & Masks[i][0]) | ((b ^ Words[i][1]) & Masks[i][1])) == 0;
    };
    if (Likely < Count && is(Likely)) return Likely;
    for (std::size_t i = 0; i < Count; ++i)
      if (is(i)) return i;
    return std::string_view::npos;
  }

 private:
  std::size_t Count;
  std::uint64_t Words[8][2] = {};
  std::uint64_t Masks[8][2] = {};
};

// The keys of an object with a fixed set of keys, and which of them were seen.
struct TKeySet {
  std::span<const std::string_view> Keys;
  std::uint32_t Seen = 0;
  const TPlainKeys* Plain = nullptr;  // for matching in the text; only with ForEachKnownField
  bool Has(std::size_t i) const { return (Seen >> i) & 1; }
};

std::string ListOf(std::span<const std::string_view> Names, std::string_view Last) {
  std::string s;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) s += i + 1 == Names.size() ? std::string(" ") + std::string(Last) + " " : std::string(", ");
    s += Quoted(Names[i]);
  }
  return s;
}

constexpr std::string_view HeaderKeys[] = {"paper", "fonts", "options", "pages"};
constexpr std::string_view PaperKeys[] = {"width", "height"};
constexpr std::string_view FontKeys[] = {"name", "size", "style", "color"};
constexpr std::string_view StyleNames[] = {"bold", "italic", "underline", "strikeout"};
constexpr std::string_view PageKeys[] = {"runs"};
constexpr std::string_view RunKeys[] = {"x", "y", "text", "font", "background", "align"};
constexpr std::string_view AlignNames[] = {"left", "right", "center"};

const TPlainKeys PlainFontKeys{FontKeys};
const TPlainKeys PlainPageKeys{PageKeys};
const TPlainKeys PlainRunKeys{RunKeys};

constexpr std::string_view ColorExpected =
    "a colour \"#RRGGBB\" or a TColor number (0 to 16777215, or a system colour 2147483648 to 2147483678)";

// Turns JSON values into the recording model. Every check of the input happens here, once; a
// failure raises ERecordingError naming the file, the place and the path.
class TRecordingParser {
 public:
  explicit TRecordingParser(std::string Name) : Name(std::move(Name)) {}

  // The text being read (the whole document, or one line of a stream) and the number of its first
  // line.
  // OneLine: a line of a stream, named by its number even where the parser gives no column.
  void SetText(std::string_view Text, std::int64_t FirstLine, bool OneLine) {
    this->Text = Text;
    this->FirstLine = FirstLine;
    this->OneLine = OneLine;
    Document = nullptr;
  }
  // The document iterating the text, once the parser has accepted it: where it stopped locates
  // errors. It must not be asked before.
  void SetDocument(od::document* Document) { this->Document = Document; }

  [[noreturn]] void FailFile(std::string_view What) const {
    throw ERecordingError(Name + ": " + std::string(What));
  }

  [[noreturn]] void Fail(const char* At, std::string_view What) const {
    std::string s = Name;
    if (At && At >= Text.data() && At <= Text.data() + Text.size()) {
      std::int64_t line = FirstLine;
      std::int64_t column = 1;
      for (const char* p = Text.data(); p < At; ++p) {
        if (*p == '\n') {
          ++line;
          column = 1;
        } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
          ++column;  // columns count characters, not the bytes of a UTF-8 sequence
        }
      }
      s += ":" + std::to_string(line) + ":" + std::to_string(column);
    } else if (OneLine) {
      s += ":" + std::to_string(FirstLine);
    }
    s += ": ";
    std::string path = PathText();
    if (!path.empty()) s += path + ": ";
    s += What;
    throw ERecordingError(s);
  }

  // A syntax error reported by the JSON parser, at At or where the parser stopped.
  [[noreturn]] void FailJson(error_code Error, const char* At) const {
    if (Error == simdjson::UTF8_ERROR) {
      std::size_t bad = FindInvalidUtf8(Text);
      Fail(Text.data() + bad, "invalid UTF-8: a recording's text must be UTF-8");
    }
    if (Error == simdjson::EMPTY) Fail(nullptr, "no JSON found: expected a recording object");
    if (Error == simdjson::UNCLOSED_STRING) At = UnclosedStringAt(Text);
    if (!At && Document) {
      const char* where = nullptr;
      if (!Document->current_location().get(where)) At = where;
    }
    if ((Error == simdjson::TAPE_ERROR || Error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) && EndsOpen(Text))
      Fail(Text.data() + Text.size(),
           "malformed JSON: the text ends before every object and array is closed");
    Fail(At, JsonProblem(Error));
  }

  std::string PathText() const {
    std::string s;
    for (std::size_t i = 0; i < Depth && i < Path.size(); ++i) {
      const TSegment& part = Path[i];
      if (part.Index >= 0) {
        s += '[';
        s += std::to_string(part.Index);
        s += ']';
      } else {
        if (!s.empty()) s += ".";
        s += Printable(part.Key);
      }
    }
    return s;
  }

  // Steps into a key or an index for as long as it lives.
  class TStep {
   public:
    TStep(TRecordingParser& P, std::string_view Key) : P(P) { P.Push({Key, -1}); }
    TStep(TRecordingParser& P, std::int64_t Index) : P(P) { P.Push({{}, Index}); }
    ~TStep() { --P.Depth; }
    TStep(const TStep&) = delete;
    TStep& operator=(const TStep&) = delete;

   private:
    TRecordingParser& P;
  };

  // Where a value starts in the text.
  static const char* At(od::value& V) { return V.raw_json_token().data(); }

  // The common values are read straight from the text when they are written plainly; a value
  // left unread is skipped by the parser when the object moves on. Everything else (escapes,
  // fractions, exponents, other types, faults) takes the parser's own path and its checks.

  // The characters of a string value written without escapes, between its quotes.
  static bool PlainString(od::value& V, std::string_view& Out) {
    std::string_view token = V.raw_json_token();  // the string and any white space after it
    std::size_t end = token.size();
    while (end > 1 && token[end - 1] != '"') --end;
    if (end < 2 || token[0] != '"') return false;
    Out = token.substr(1, end - 2);
    return !HasBackslash(Out);
  }

  // Whether Text holds a backslash; eight bytes are tested at a time.
  static bool HasBackslash(std::string_view Text) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= Text.size(); i += 8) {
      std::memcpy(&w, Text.data() + i, 8);
      w ^= ones * '\\';
      if ((w - ones) & ~w & (ones << 7)) return true;  // a zero byte: a backslash was there
    }
    for (; i < Text.size(); ++i)
      if (Text[i] == '\\') return true;
    return false;
  }

  // A whole number of at most nine digits, written as JSON writes it: -?(0|[1-9][0-9]*).
  static bool PlainInteger(std::string_view token, double& Out) {
    std::size_t i = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (negative) ++i;
    const std::size_t first = i;
    const std::size_t last = std::min(token.size(), first + 9);
    std::int32_t n = 0;
    for (unsigned digit; i < last && (digit = static_cast<unsigned char>(token[i]) - '0') <= 9; ++i)
      n = n * 10 + static_cast<std::int32_t>(digit);
    const std::size_t digits = i - first;
    if (digits == 0 || (digits > 1 && token[first] == '0')) return false;
    for (; i < token.size(); ++i)
      if (token[i] != ' ' && token[i] != '\t' && token[i] != '\r' && token[i] != '\n') return false;
    Out = negative ? -static_cast<double>(n) : static_cast<double>(n);  // -0 stays -0, as the parser gives it
    return true;
  }

  // The token at At, for messages.
  std::string Token(const char* At) const {
    std::string_view rest(At, Text.data() + Text.size() - At);
    std::size_t end = 0;
    if (!rest.empty() && rest[0] == '"') {
      end = 1;
      while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, rest.size());
    } else {
      while (end < rest.size() && end < 40 && !std::strchr(" \t\r\n,]}", rest[end])) ++end;
    }
    return Printable(rest.substr(0, end));
  }

  // A hint for the tokens that JSON lacks but other writers of numbers produce.
  std::string NotANumber(const char* At) const {
    std::string token = Token(At);
    return token.find("NaN") != std::string::npos || token.find("Infinity") != std::string::npos
               ? ": JSON has no NaN or Infinity"
               : "";
  }

  void ExpectType(od::value& V, od::json_type Wanted, std::string_view Expected) {
    const char* at = At(V);
    od::json_type type;
    if (V.type().get(type)) {
      std::string hint = NotANumber(at);
      Fail(at, (hint.empty() ? "malformed JSON: expected " : "expected ") + std::string(Expected) +
                   ", found " + Token(at) + hint);
    }
    if (type != Wanted) {
      // The parser tells null and true or false by their first letter: nan, nil or tru are none of them.
      std::string token = Token(at);
      if ((type == od::json_type::null && token != "null") ||
          (type == od::json_type::boolean && token != "true" && token != "false"))
        Fail(at, "malformed JSON: expected " + std::string(Expected) + ", found " + token);
      Fail(at, "expected " + std::string(Expected) + ", found " + std::string(TypeName(type)));
    }
  }

  // The value is taken first and its type asked only when that fails: a value of another type is
  // left where it was, so ExpectType then names what was found.
  od::object ExpectObject(od::value& V, std::string_view Expected) {
    od::object object;
    if (error_code e = V.get_object().get(object)) {
      if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::object, Expected);
      FailJson(e, At(V));
    }
    return object;
  }

  od::array ExpectArray(od::value& V, std::string_view Expected) {
    od::array array;
    if (error_code e = V.get_array().get(array)) {
      if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::array, Expected);
      FailJson(e, At(V));
    }
    return array;
  }

  std::string_view ReadString(od::value& V, std::string_view Expected) {
    std::string_view s;
    if (error_code e = V.get_string().get(s)) {
      if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::string, Expected);
      FailJson(e, At(V));
    }
    return s;
  }

  // Recording text in Windows-1252.
  void Convert(std::string_view Utf8, std::string& Out, const char* At) {
    Out.clear();
    if (!Utf8ToEngineText(Utf8, Out, Replaced))
      Fail(At, "invalid UTF-8 in a text (an escaped lone surrogate)");
  }

  double ReadNumber(od::value& V, std::string_view Expected) {
    const char* at = At(V);
    double d;
    if (error_code e = V.get_double().get(d)) {
      if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::number, Expected);
      Fail(at, "expected " + std::string(Expected) + ", found " + Token(at) + NotANumber(at));
    }
    return d;
  }

  std::int64_t ReadInteger(od::value& V, std::int64_t Min, std::int64_t Max, std::string_view Expected) {
    const char* at = At(V);
    ExpectType(V, od::json_type::number, Expected);
    od::number_type type;
    std::int64_t i;
    if (V.get_number_type().get(type) || type != od::number_type::signed_integer || V.get_int64().get(i) ||
        i < Min || i > Max) {
      FailIfCutShort(at);
      Fail(at, "expected " + std::string(Expected) + ", found " + Token(at));
    }
    return i;
  }

  // A number that runs to the end of a text left open was cut short with it: the number read is
  // not the one written.
  void FailIfCutShort(const char* At) const {
    const char* end = Text.data() + Text.size();
    const char* p = At;
    while (p < end && !std::strchr(" \t\r\n,]}", *p)) ++p;
    if (p == end && EndsOpen(Text))
      Fail(end, "malformed JSON: the text ends before every object and array is closed");
  }

  // The index of Key in Keys, which must not have been seen before in this object.
  std::size_t KeyIndex(std::string_view Key, const char* KeyAt, TKeySet& Set) {
    for (std::size_t i = 0; i < Set.Keys.size(); ++i) {
      if (Set.Keys[i] != Key) continue;
      if (Set.Has(i)) Fail(KeyAt, "duplicate key " + Quoted(Key) + ": each key may appear once");
      Set.Seen |= 1u << i;
      return i;
    }
    Fail(KeyAt, "unknown key " + Quoted(Key) + ": expected " + ListOf(Set.Keys, "or"));
  }

  // Calls Visit(key, where the key starts, value) for each field, with the key on the path.
  template <class F>
  void ForEachField(od::object& Object, F&& Visit) {
    for (auto result : Object) {
      if (error_code e = result.error()) FailJson(e, nullptr);
      od::field&& field = std::move(result).value_unsafe();
      const char* keyAt = field.key().raw() - 1;
      std::string_view key;
      if (error_code e = field.unescaped_key().get(key)) FailJson(e, keyAt);
      TStep step(*this, key);
      Visit(key, keyAt, field.value());
    }
  }

  // Calls Visit(index of the key in Keys, where the key starts, value) for each field of an object
  // with a fixed set of keys; an unknown or repeated key fails. Keys written plainly are matched
  // in the text itself; only a key with escapes is unescaped first.
  template <class F>
  void ForEachKnownField(od::object& Object, TKeySet& Keys, F&& Visit) {
    std::size_t next = 0;
    for (auto result : Object) {
      if (error_code e = result.error()) FailJson(e, nullptr);
      od::field&& field = std::move(result).value_unsafe();  // used in place: copies of it stall
      const char* raw = field.key().raw();
      const char* keyAt = raw - 1;
      std::size_t i = Keys.Plain->Find(raw, next);
      if (i == std::string_view::npos || Keys.Has(i)) {
        std::string_view key;
        if (error_code e = field.unescaped_key().get(key)) FailJson(e, keyAt);
        TStep step(*this, key);  // a message about the key names it on the path
        i = KeyIndex(key, keyAt, Keys);
      } else {
        Keys.Seen |= 1u << i;
      }
      next = i + 1;
      TStep step(*this, Keys.Keys[i]);
      Visit(i, keyAt, field.value());
    }
  }

  // Calls Visit(value) for each element, with its index on the path.
  template <class F>
  void ForEachElement(od::array& Array, F&& Visit) {
    std::int64_t i = 0;
    for (auto result : Array) {
      TStep step(*this, i++);
      if (error_code e = result.error()) FailJson(e, nullptr);
      od::value&& value = std::move(result).value_unsafe();
      Visit(value);
    }
  }

  // The root object's keys other than "pages"; returns whether it holds "pages", which it skips.
  bool ReadHeader(od::value& Root, TRecordingHeader& Header, bool Document) {
    od::object root =
        ExpectObject(Root, Document ? "a recording object with \"paper\", \"fonts\", \"options\" "
                                      "and \"pages\""
                                    : "a header object with \"paper\", \"fonts\" and \"options\"");
    TKeySet keys{std::span(HeaderKeys).first(Document ? 4 : 3)};
    bool pages = false;
    ForEachField(root, [&](std::string_view key, const char* keyAt, od::value& value) {
      if (!Document && key == "pages")
        Fail(keyAt, "a stream's header has no \"pages\": its pages follow, one page object a line");
      switch (KeyIndex(key, keyAt, keys)) {
        case 0:
          ReadPaper(value, Header);
          break;
        case 1:
          ReadFonts(value, Header);
          break;
        case 2:
          ReadOptions(value, Header);
          break;
        default:
          pages = true;  // read after the header, whatever the order of the keys
      }
    });
    return pages;
  }

  void ReadPaper(od::value& V, TRecordingHeader& Header) {
    od::object paper = ExpectObject(V, "a paper object with \"width\" and \"height\"");
    TKeySet keys{PaperKeys};
    const auto max = static_cast<std::int64_t>(MaxHostLength());
    const std::string expected = "a paper size from 1 to " + std::to_string(max) + " tenths of a millimetre";
    ForEachField(paper, [&](std::string_view key, const char* keyAt, od::value& value) {
      std::size_t i = KeyIndex(key, keyAt, keys);
      (i == 0 ? Header.PaperWidth : Header.PaperHeight) =
          static_cast<std::int32_t>(ReadInteger(value, 1, max, expected));
    });
  }

  void ReadFonts(od::value& V, TRecordingHeader& Header) {
    od::object fonts = ExpectObject(V, "an object of named fonts");
    ForEachField(fonts, [&](std::string_view key, const char* keyAt, od::value& value) {
      if (Header.Fonts.contains(key))
        Fail(keyAt, "duplicate font name " + Quoted(key) + ": each name may appear once");
      TFont font = ReadFont(value);
      Header.Fonts.emplace(std::string(key), std::move(font));
    });
  }

  TFont ReadFont(od::value& V) {
    od::object object = ExpectObject(V, "a font object with \"name\", \"size\", \"style\" and \"color\"");
    TFont font;
    TKeySet keys{FontKeys, 0, &PlainFontKeys};
    ForEachKnownField(object, keys, [&](std::size_t key, const char*, od::value& value) {
      switch (key) {
        case 0: {
          const char* at = At(value);
          Convert(ReadString(value, "a font name"), font.Name, at);
          if (font.Name.empty()) Fail(at, "expected a font name, found an empty string");
          break;
        }
        case 1:
          font.Size = static_cast<int>(ReadInteger(value, 1, 1000, "a font size from 1 to 1000 points"));
          break;
        case 2:
          font.Style = ReadStyle(value);
          break;
        default:
          font.Color = ReadColor(value);
      }
    });
    return font;
  }

  TFontStyles ReadStyle(od::value& V) {
    constexpr TFontStyle styles[] = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                     TFontStyle::fsStrikeOut};
    static const std::string expected = ListOf(StyleNames, "or");
    od::array array = ExpectArray(V, "an array of styles (" + expected + ")");
    TFontStyles style;
    ForEachElement(array, [&](od::value& element) {
      const char* at = At(element);
      std::string_view name = ReadString(element, expected);
      for (std::size_t i = 0; i < std::size(StyleNames); ++i)
        if (name == StyleNames[i]) return style.Include(styles[i]);
      Fail(at, "expected " + expected + ", found " + Quoted(name));
    });
    return style;
  }

  TColor ReadColor(od::value& V) {
    const std::string_view token = V.raw_json_token();
    if (token.size() >= 9 && token[0] == '"' && token[1] == '#' && token[8] == '"') {
      // "#RRGGBB" to 0x00BBGGRR, unless a character is not a hex digit (an escape, say).
      int rgb = 0, bad = 0;
      for (std::size_t i = 2; i < 8; ++i) {
        const int d = HexDigits[static_cast<unsigned char>(token[i])];
        bad |= d;
        rgb = rgb << 4 | (d & 15);
      }
      if (bad >= 0)
        return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    }
    const char* at = token.data();
    std::string_view s;
    if (PlainString(V, s)) return ColorFromHex(s, at);
    od::json_type type;
    if (!V.type().get(type) && type == od::json_type::number) {
      TColor c = static_cast<TColor>(ReadInteger(V, 0, 0x8000001E, ColorExpected));
      if (c > 0xFFFFFF && !IsSystemColor(c))
        Fail(at, "expected " + std::string(ColorExpected) + ", found " + Token(at));
      return c;
    }
    return ColorFromHex(ReadString(V, ColorExpected), at);
  }

  // "#RRGGBB" as a TColor.
  // Each byte's value as a hex digit, -1 for the bytes that are none.
  static constexpr std::array<int, 256> HexDigits = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    for (int c = '0'; c <= '9'; ++c) t[c] = c - '0';
    for (int c = 'a'; c <= 'f'; ++c) t[c] = c - 'a' + 10;
    for (int c = 'A'; c <= 'F'; ++c) t[c] = c - 'A' + 10;
    return t;
  }();

  TColor ColorFromHex(std::string_view s, const char* at) const {
    TColor rgb = 0;
    bool ok = s.size() == 7 && s[0] == '#';
    for (std::size_t i = 1; ok && i < 7; ++i) {
      const int d = HexDigits[static_cast<unsigned char>(s[i])];
      ok = d >= 0;
      rgb = rgb * 16 + static_cast<TColor>(d);
    }
    if (!ok) Fail(at, "expected " + std::string(ColorExpected) + ", found " + Quoted(s));
    // "#RRGGBB" to 0x00BBGGRR.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }

  void ReadOptions(od::value& V, TRecordingHeader& Header) {
    od::object formats = ExpectObject(V, "an object of formats, each an object of options");
    const std::vector<std::string> known = OptionKeys();
    std::vector<std::string_view> seen;
    ForEachField(formats, [&](std::string_view format, const char* formatAt, od::value& value) {
      for (std::string_view f : seen)
        if (SameText(f, format))
          Fail(formatAt, "duplicate format " + Quoted(format) + ": each format may appear once");
      seen.push_back(format);
      bool formatKnown = false;
      for (const std::string& k : known)
        formatKnown |= k.size() > format.size() && k[format.size()] == '.' &&
                       SameText(k.substr(0, format.size()), format);
      // The formats without options take an empty object and nothing else.
      bool optionless = false;
      for (std::string_view f : {"rtf", "xls", "wk1", "wq1"}) optionless |= SameText(f, format);
      if (optionless) {
        od::object fields = ExpectObject(value, "an object of options");
        ForEachField(fields, [&](std::string_view, const char* fieldAt, od::value&) {
          Fail(fieldAt, "format " + Quoted(format) + " has no options");
        });
        return;
      }
      if (!formatKnown)
        Fail(formatAt, "unknown format " + Quoted(format) +
                           " in options: expected one of the formats that have "
                           "options (html, css2, pdf, bmp, jpeg)");
      od::object fields = ExpectObject(value, "an object of options, such as {\"title\": \"Sales\"}");
      ForEachField(fields, [&](std::string_view field, const char* fieldAt, od::value& v) {
        std::string key = std::string(format) + "." + std::string(field);
        bool keyKnown = false;
        for (const std::string& k : known) keyKnown |= SameText(k, key);
        if (!keyKnown) {
          std::string list;
          for (const std::string& k : known)
            if (SameText(k.substr(0, format.size() + 1), key.substr(0, format.size() + 1)))
              list += (list.empty() ? "" : ", ") + k.substr(format.size() + 1);
          Fail(fieldAt,
               "unknown option " + Quoted(key) + ": the options of " + std::string(format) + " are " + list);
        }
        for (const auto& [k, _] : Header.Options)
          if (SameText(k, key))
            Fail(fieldAt, "duplicate option " + Quoted(key) + ": each option may appear once");
        const char* at = At(v);
        std::string text = ReadOptionValue(v);
        try {
          if (!Scratch) Scratch = std::make_unique<TVeltoOptions>();
          SetOption(*Scratch, key, text);
        } catch (const EOptionError& e) {
          Fail(at, e.what());
        }
        Header.Options.emplace_back(std::move(key), std::move(text));
      });
    });
  }

  std::string ReadOptionValue(od::value& V) {
    constexpr std::string_view expected = "a text, true or false, or a whole number";
    const char* at = At(V);
    od::json_type type = od::json_type::null;
    if (V.type().get(type)) ExpectType(V, od::json_type::string, expected);
    std::string text;
    switch (type) {
      case od::json_type::string:
        Convert(ReadString(V, expected), text, at);
        return text;
      case od::json_type::boolean: {
        bool b;
        if (V.get_bool().get(b)) Fail(at, "malformed JSON: expected true or false, found " + Token(at));
        return b ? "true" : "false";
      }
      case od::json_type::number:
        return std::to_string(ReadInteger(V, INT64_MIN, INT64_MAX, expected));
      default:
        Fail(at, "expected " + std::string(expected) + ", found " + std::string(TypeName(type)));
    }
  }

  void ReadPage(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
    od::object page = ExpectObject(V, "a page object with \"runs\"");
    TKeySet keys{PageKeys, 0, &PlainPageKeys};
    ForEachKnownField(page, keys, [&](std::size_t, const char*, od::value& value) {
      od::array runs = ExpectArray(value, "an array of runs");
      ForEachElement(runs, [&](od::value& run) { ReadRun(run, Page, Header); });
    });
  }

  void ReadRun(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
    const char* at = At(V);
    od::object object = ExpectObject(V, "a run object with \"x\", \"y\" and \"text\"");
    TRecordingRun& run = Page.Runs.emplace_back();
    run.Font = &Header.DefaultFont;
    TKeySet keys{RunKeys, 0, &PlainRunKeys};
    ForEachKnownField(object, keys, [&](std::size_t key, const char*, od::value& value) {
      switch (key) {
        case 0:
          run.X = ReadCoordinate(value);
          break;
        case 1:
          run.Y = ReadCoordinate(value);
          break;
        case 2: {
          const char* textAt = At(value);
          std::string_view text;
          Convert(PlainString(value, text) ? text : ReadString(value, "a text"), run.Text, textAt);
          break;
        }
        case 3:
          run.Font = ReadRunFont(value, Page, Header);
          break;
        case 4:
          run.Background = ReadColor(value);
          break;
        default:
          run.Alignment = ReadAlignment(value);
      }
    });
    for (std::size_t i = 0; i < 3; ++i)
      if (!keys.Has(i))
        Fail(at, "missing key " + Quoted(RunKeys[i]) + ": every run needs \"x\", \"y\" and \"text\"");
  }

  double ReadCoordinate(od::value& V) {
    double d;
    const std::string_view token = V.raw_json_token();
    if (!PlainInteger(token, d)) d = ReadNumber(V, CoordinateExpected());
    if (!(d >= CoordinateMin && d <= CoordinateMax))
      Fail(token.data(), "expected " + CoordinateExpected() + ", found " + Token(token.data()));
    return d;
  }

  static const std::string& CoordinateExpected() {
    static const std::string expected =
        "a coordinate from " + std::to_string(static_cast<std::int64_t>(MinHostLength())) + " to " +
        std::to_string(static_cast<std::int64_t>(MaxHostLength())) + " tenths of a millimetre";
    return expected;
  }

  const TFont* ReadRunFont(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
    constexpr std::string_view expected = "a font name from \"fonts\" or a font object";
    const char* at = At(V);
    std::string_view name;
    if (!PlainString(V, name)) {
      od::json_type type;
      if (!V.type().get(type) && type == od::json_type::object) return Page.InternFont(ReadFont(V));
      name = ReadString(V, expected);
    }
    if (const TFont* font = FindFont(Header, name)) return font;
    {
      std::string names;
      for (const auto& [n, _] : Header.Fonts) names += (names.empty() ? "" : ", ") + Quoted(n);
      Fail(at, "unknown font " + Quoted(name) + ": expected " + std::string(expected) +
                   (names.empty() ? " (the recording names no fonts)" : " (" + names + ")"));
    }
  }

  // A byte by byte comparison: names are a few bytes long, shorter than a call to memcmp.
  static bool SameShortText(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
      if (A[i] != B[i]) return false;
    return true;
  }

  // The named font, or null. A recording names a handful of fonts and each run names one, so a
  // short list, compared by length first, is searched before the map.
  const TFont* FindFont(const TRecordingHeader& Header, std::string_view Name) {
    if (FontListOf != &Header || FontList.size() != std::min<std::size_t>(Header.Fonts.size(), 8)) {
      FontListOf = &Header;
      FontList.clear();
      for (const auto& [n, font] : Header.Fonts) {
        if (FontList.size() == 8) break;
        FontList.emplace_back(n, &font);
      }
    }
    for (const auto& [n, font] : FontList)
      if (SameShortText(n, Name)) return font;
    if (Header.Fonts.size() <= FontList.size()) return nullptr;
    auto found = Header.Fonts.find(Name);
    return found == Header.Fonts.end() ? nullptr : &found->second;
  }

  TAlignment ReadAlignment(od::value& V) {
    constexpr TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
    static const std::string expected = ListOf(AlignNames, "or");
    const char* at = At(V);
    std::string_view name;
    if (!PlainString(V, name)) name = ReadString(V, expected);
    for (std::size_t i = 0; i < std::size(AlignNames); ++i)
      if (SameShortText(name, AlignNames[i])) return alignments[i];
    Fail(at, "expected " + expected + ", found " + Quoted(name));
  }

  // Fails when anything but white space follows the root value.
  void ExpectEnd() {
    const char* where = nullptr;
    if (!Document->current_location().get(where))
      Fail(where, std::string("unexpected text after the object: expected the end of the ") +
                      (OneLine ? "line (one object a line)" : "recording"));
  }

  std::string Name;
  std::int64_t Replaced = 0;

 private:
  // The path: a recording nests at most pages[i].runs[j].font.style[k]; deeper steps are not named.
  void Push(TSegment Segment) {
    if (Depth < Path.size()) Path[Depth] = Segment;
    ++Depth;
  }
  std::array<TSegment, 8> Path;
  std::size_t Depth = 0;

  const double CoordinateMin = MinHostLength();
  const double CoordinateMax = MaxHostLength();
  std::vector<std::pair<std::string_view, const TFont*>> FontList;  // the first fonts of FontListOf
  const TRecordingHeader* FontListOf = nullptr;

  std::string_view Text;
  std::int64_t FirstLine = 1;
  od::document* Document = nullptr;
  bool OneLine = false;
  std::unique_ptr<TVeltoOptions> Scratch;  // where option values are tried before they are kept
};

// The UTF-8 byte order mark, skipped at the start of a recording.
constexpr std::string_view Bom = "\xEF\xBB\xBF";

// The place of the first character that is not white space, for messages about the root.
const char* FirstToken(std::string_view Text) {
  std::size_t i = Text.find_first_not_of(" \t\r\n");
  return Text.data() + (i == std::string_view::npos ? Text.size() : i);
}

// Fails unless Name can be read as a file: it exists and is not a directory.
void CheckInputFile(const TRecordingParser& P, const std::string& Name) {
  std::error_code ec;
  auto status = std::filesystem::status(Name, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    P.FailFile("cannot open the recording: no such file");
  if (status.type() == std::filesystem::file_type::directory)
    P.FailFile("cannot read the recording: it is a directory, expected a .json or .jsonl file");
}

// The whole text of a document recording, followed by the parser's padding. A large text lives in
// memory the system may back with 2 MB pages: reading a 33 MB recording then takes a few dozen
// page faults instead of eight thousand, which cost more than the copy itself.
class TDocumentText {
 public:
  explicit TDocumentText(std::size_t Size) : Length(Size) {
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
  ~TDocumentText() {
    if (Base) ::munmap(Base, Mapped);
  }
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

// Reads the file into a text; a file of unknown size (a pipe, a device) is read to its end.
std::unique_ptr<TDocumentText> LoadDocumentText(const std::string& FileName, const TRecordingParser& Names) {
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Names.FailFile(std::string("cannot read the recording: ") + std::strerror(errno));
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  auto fail = [&] { Names.FailFile(std::string("cannot read the recording: ") + std::strerror(errno)); };
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail();
  auto readInto = [&](char* Buffer, std::size_t Size) {
    std::size_t got = 0;
    while (got < Size) {
      const ssize_t n = ::read(fd, Buffer + got, Size - got);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        fail();
      }
      got += static_cast<std::size_t>(n);
    }
    return got;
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

// The document form: the whole text is held, the header is read first, the pages one by one.
class TDocumentReader final : public TRecordingSource {
 public:
  TDocumentReader(std::string Name, std::unique_ptr<TDocumentText> Text)
      : P(std::move(Name)), Owned(std::move(Text)), Json(*Owned) {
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

  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return P.Replaced; }

  bool NextPage(TRecordingPage& Page) override {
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

 private:
  // The text after a byte order mark, which some editors put in front of UTF-8.
  std::string_view P_Text() const { return {Json.data() + Start, Json.size() - Start}; }

  od::value RootValue() {
    od::json_type type;
    if (error_code e = Doc.type().get(type)) P.FailJson(e, FirstToken(P_Text()));
    if (type != od::json_type::object)
      P.Fail(FirstToken(P_Text()), "expected a recording object, found " + std::string(TypeName(type)));
    od::value root;
    if (error_code e = Doc.get_value().get(root)) P.FailJson(e, nullptr);
    return root;
  }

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

// The stream form: one line at a time, the header on the first line that is not blank.
class TStreamReader final : public TRecordingSource {
 public:
  // Read fills a buffer and returns the bytes it got, 0 at the end.
  using TRead = std::function<std::size_t(char* Buffer, std::size_t Size)>;

  TStreamReader(std::string Name, TRead Read) : P(std::move(Name)), Read(std::move(Read)), Chunk(64 * 1024) {
    if (!NextContentLine()) P.FailFile("the stream is empty: expected the header object on its first line");
    ReadLineObject([&] {
      od::value root = ParseLine("a header object");
      P.ReadHeader(root, H, false);
    });
  }

  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return P.Replaced; }

  bool NextPage(TRecordingPage& Page) override {
    Page.Clear();
    if (!NextContentLine()) return false;
    TRecordingParser::TStep pages(P, "pages");
    TRecordingParser::TStep index(P, PageIndex++);
    ReadLineObject([&] {
      od::value root = ParseLine("a page object");
      P.ReadPage(root, Page, H);
    });
    return true;
  }

 private:
  // The next line into Line, without its line feed; false at the end of the stream.
  bool ReadLine() {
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
          LineEnded = false;
          return true;
        }
      }
      const char* start = Chunk.data() + Used;
      std::size_t available = Filled - Used;
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', available));
      std::size_t n = feed ? static_cast<std::size_t>(feed - start) : available;
      Line.append(start, n);
      any = true;
      Used += feed ? n + 1 : n;
      if (feed) {
        ++LineNo;
        LineEnded = true;
        return true;
      }
    }
  }

  bool NextContentLine() {
    while (ReadLine()) {
      if (LineNo == 1 && Line.starts_with(Bom)) Line.erase(0, Bom.size());
      if (Line.find_first_not_of(" \t\r") != std::string::npos) return true;
    }
    return false;
  }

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

  od::value ParseLine(std::string_view Expected) {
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

  TRecordingParser P;
  TRead Read;
  std::vector<char> Chunk;
  std::size_t Used = 0;
  std::size_t Filled = 0;
  bool Ended = false;
  std::string Line;
  std::int64_t LineNo = 0;
  bool LineEnded = false;
  od::parser Parser;
  od::document Doc;
  TRecordingHeader H;
  std::int64_t PageIndex = 0;
};

// Reads from a file descriptor, returning what is there as soon as it is there, so that a stream
// on a pipe is played while it is being written.
TStreamReader::TRead FileDescriptorRead(int Fd, std::string Name) {
  return [Fd, Name](char* Buffer, std::size_t Size) -> std::size_t {
    for (;;) {
      ssize_t n = ::read(Fd, Buffer, Size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR)
        throw ERecordingError(Name + ": cannot read the recording: " + std::strerror(errno));
    }
  };
}

bool EndsWith(std::string_view S, std::string_view Suffix) {
  return S.size() >= Suffix.size() && SameText(S.substr(S.size() - Suffix.size()), Suffix);
}

}  // namespace

std::unique_ptr<TRecordingSource> OpenRecording(const std::string& FileName) {
  if (FileName == "-")
    return std::make_unique<TStreamReader>("standard input",
                                           FileDescriptorRead(STDIN_FILENO, "standard input"));
  TRecordingParser names(FileName);
  CheckInputFile(names, FileName);
  if (EndsWith(FileName, ".jsonl")) {
    int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) names.FailFile(std::string("cannot open the recording: ") + std::strerror(errno));
    // The file stays open for as long as the reader holds its read function.
    struct TFdCloser {
      explicit TFdCloser(int Fd) : Fd(Fd) {}
      ~TFdCloser() { ::close(Fd); }
      int Fd;
    };
    auto closer = std::make_shared<TFdCloser>(fd);
    auto read = FileDescriptorRead(fd, FileName);
    return std::make_unique<TStreamReader>(
        FileName, [closer, read](char* Buffer, std::size_t Size) { return read(Buffer, Size); });
  }
  return std::make_unique<TDocumentReader>(FileName, LoadDocumentText(FileName, names));
}

std::unique_ptr<TRecordingSource> OpenRecordingDocument(std::string Json, std::string Name) {
  auto text = std::make_unique<TDocumentText>(Json.size());
  std::memcpy(text->data(), Json.data(), Json.size());
  return std::make_unique<TDocumentReader>(std::move(Name), std::move(text));
}

std::unique_ptr<TRecordingSource> OpenRecordingStream(std::istream& In, std::string Name) {
  std::string name = Name;
  return std::make_unique<TStreamReader>(
      std::move(Name), [&In, name](char* Buffer, std::size_t Size) -> std::size_t {
        // Take what the stream buffer holds, or wait for at least one byte.
        std::streamsize n = In.rdbuf()->sgetn(Buffer, static_cast<std::streamsize>(Size));
        if (n < 0) throw ERecordingError(name + ": cannot read the recording");
        return static_cast<std::size_t>(n);
      });
}

}  // namespace velto
