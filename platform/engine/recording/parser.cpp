/*
 * Reads a recording through simdjson's on-demand parser into a header, pages, runs and fonts, and
 * stops at the first fault by throwing ERecordingError with the place, the path and the cause. The
 * Read methods follow the nesting of the JSON, the Expect methods check a value's type, and the
 * failures all go through FailAt, so code after a failed check sees good input. The parser moves
 * forward through the text, which is why a value's position is taken before the value is read. In
 * a document, ReadHeader notes whether there are pages and FindPages then goes back to the start
 * for them.
 */
#include "platform/engine/recording/parser.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/text_routines.h"
#include "platform/engine/recording/messages.h"

namespace velto::recording {

// At must point into Text, or one past its end, for a place to be worked out. Null or a pointer
// elsewhere, such as into the parser's buffer of unescaped strings, gives a message without a
// column, and with a line only when the text is a single line. Places, when set, turns the offset
// into a line and column itself.
void TRecordingParser::Fail(const char* At, std::string_view What) const {
  if (At && At >= Text.data() && At <= Text.data() + Text.size()) {
    if (Places) {
      const auto [line, column] = Places->PlaceOf(static_cast<std::size_t>(At - Text.data()));
      FailAt(line, column, What);
    }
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
    FailAt(line, column, What);
  }
  FailAt(OneLine ? FirstLine : 0, 0, What);
}

// A Line or Column of 0 means unknown and is left out, as is an empty path. In full the message
// reads name:line:column: path: what.
void TRecordingParser::FailAt(std::int64_t Line, std::int64_t Column, std::string_view What) const {
  std::string s = Name;
  if (Line > 0) s += ":" + std::to_string(Line);
  if (Column > 0) s += ":" + std::to_string(Column);
  s += ": ";
  std::string path = PathText();
  if (!path.empty()) s += path + ": ";
  s += What;
  throw ERecordingError(s);
}

// When Places is set, Text is just a part of the recording, and its own end does not tell whether
// the whole was cut short.
bool TRecordingParser::TextEndsOpen() const { return Places ? Places->WholeEndsOpen() : EndsOpen(Text); }

void TRecordingParser::FailJson(error_code Error, const char* At) const {
  if (Error == simdjson::UTF8_ERROR) {
    std::size_t bad = FindInvalidUtf8(Text);
    Fail(Text.data() + bad, InvalidUtf8Problem);
  }
  if (Error == simdjson::EMPTY) Fail(nullptr, "no JSON found: expected a recording object");
  // These two errors concern the text as a whole, so the caller's At is replaced by the result of
  // a fresh search of the text.
  if (Error == simdjson::UNCLOSED_STRING) At = UnclosedStringAt(Text);
  if (Error == simdjson::UNESCAPED_CHARS) At = ControlInStringAt(Text);
  // The document's current position serves as the place only when neither the caller nor a search
  // gave one.
  if (!At && Document) {
    const char* where = nullptr;
    if (!Document->current_location().get(where)) At = where;
  }
  // A text cut short can show up as a structural error earlier on, so when something is left open
  // the end of the text is reported instead of At. A structural error in a text that closes
  // everything keeps its own place.
  if ((Error == simdjson::TAPE_ERROR || Error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) && TextEndsOpen())
    Fail(Text.data() + Text.size(), "malformed JSON: the text ends before every object and array is closed");
  Fail(At, JsonProblem(Error));
}

// The steps "pages", 2, "runs", 0 give pages[2].runs[0]: an index is put in brackets, a key gets a
// dot unless it comes first. Depth may exceed the size of Path; the deeper steps are then not
// shown.
std::string TRecordingParser::PathText() const {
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

// The token at At as a message shows it: a string up to its closing quote, anything else up to
// white space, a comma, a closing bracket or 40 bytes. At must lie within Text or at its end,
// since the length is computed from it unchecked.
std::string TRecordingParser::Token(const char* At) const {
  std::string_view rest(At, Text.data() + Text.size() - At);
  // Declared out here because rest goes on viewing its bytes after the block below.
  std::string recording;  // what follows in the recording, of which the text is a part
  if (Places) {
    recording = Places->TextAt(static_cast<std::size_t>(At - Text.data()), 4096);
    rest = recording;
  }
  std::size_t end = 0;
  if (!rest.empty() && rest[0] == '"') {
    end = 1;
    while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
    // The + 1 takes in the closing quote. In an unclosed string end is already at the size, or one
    // past it when the last byte is a backslash, and the min brings it back.
    end = std::min(end + 1, rest.size());
  } else {
    while (end < rest.size() && end < 40 && !std::strchr(" \t\r\n,]}", rest[end])) ++end;
  }
  return Printable(rest.substr(0, end));
}

// Returns a hint to append to a message, empty for other tokens. Searching inside the token lets
// -Infinity match as well.
std::string TRecordingParser::NotANumber(const char* At) const {
  std::string token = Token(At);
  return token.find("NaN") != std::string::npos || token.find("Infinity") != std::string::npos
             ? ": JSON has no NaN or Infinity"
             : "";
}

// Returns only if V has the wanted type, otherwise throws. Callers also use it after a failed
// read, to get a message that names the type found.
void TRecordingParser::ExpectType(od::value& V, od::json_type Wanted, std::string_view Expected) {
  const char* at = At(V);
  od::json_type type;
  // No type could be told from the token. For NaN the message becomes "expected ..., found NaN:
  // JSON has no NaN or Infinity", without the words "malformed JSON".
  if (V.type().get(type)) {
    std::string hint = NotANumber(at);
    Fail(at, (hint.empty() ? "malformed JSON: expected " : "expected ") + std::string(Expected) + ", found " +
                 Token(at) + hint);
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

od::object TRecordingParser::ExpectObject(od::value& V, std::string_view Expected) {
  od::object object;
  // A wrong type goes to ExpectType for its wording. Other errors, and a value whose type turns
  // out right after all, go on to FailJson. ExpectArray and ReadString work the same way.
  if (error_code e = V.get_object().get(object)) {
    if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::object, Expected);
    FailJson(e, At(V));
  }
  return object;
}

od::array TRecordingParser::ExpectArray(od::value& V, std::string_view Expected) {
  od::array array;
  if (error_code e = V.get_array().get(array)) {
    if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::array, Expected);
    FailJson(e, At(V));
  }
  return array;
}

// The view returned lies in memory of the parser, so text that must outlive the document has to be
// copied, as Convert does.
std::string_view TRecordingParser::ReadString(od::value& V, std::string_view Expected) {
  std::string_view s;
  if (error_code e = V.get_string().get(s)) {
    if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::string, Expected);
    FailJson(e, At(V));
  }
  return s;
}

// At is the value's place in the recording. It is passed separately because Utf8 may lie in the
// parser's buffer, from which Fail could not work out a line.
void TRecordingParser::Convert(std::string_view Utf8, std::string& Out, const char* At) {
  Out.clear();
  if (!Utf8ToEngineText(Utf8, Out, Replaced, Encoding))
    Fail(At, "invalid UTF-8 in a text (an escaped lone surrogate)");
}

double TRecordingParser::ReadNumber(od::value& V, std::string_view Expected) {
  const char* at = At(V);
  double d;
  if (error_code e = V.get_double().get(d)) {
    if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::number, Expected);
    // Reached for a number that starts well but cannot be read, such as 1e999; the token is shown
    // as written.
    Fail(at, "expected " + std::string(Expected) + ", found " + Token(at) + NotANumber(at));
  }
  return d;
}

std::int64_t TRecordingParser::ReadInteger(od::value& V, std::int64_t Min, std::int64_t Max,
                                           std::string_view Expected) {
  const char* at = At(V);
  ExpectType(V, od::json_type::number, Expected);
  od::number_type type;
  std::int64_t i;
  // The order of the tests matters: i is compared with Min and Max only after get_int64 has set
  // it. 1.0 and 1e2 are floating-point numbers to the parser and are refused, as is a whole number
  // above the range of int64.
  if (V.get_number_type().get(type) || type != od::number_type::signed_integer || V.get_int64().get(i) ||
      i < Min || i > Max) {
    // The end of the text may have cut the number itself, so that possibility is ruled out before
    // the value is blamed.
    FailIfCutShort(at);
    Fail(at, "expected " + std::string(Expected) + ", found " + Token(at));
  }
  return i;
}

// With a text ending in "width": 0 and its object open, the scan from the 0 reaches the end and
// the cut is reported. With "width": 0} it stops at the bracket and returns, leaving the caller to
// give its own message.
void TRecordingParser::FailIfCutShort(const char* At) const {
  const char* end = Text.data() + Text.size();
  const char* p = At;
  while (p < end && !std::strchr(" \t\r\n,]}", *p)) ++p;
  if (p == end && TextEndsOpen())
    Fail(end, "malformed JSON: the text ends before every object and array is closed");
}

// Returns the key's position in Set.Keys, which callers switch on, so the order of a key list and
// the case labels must change together. Each key found sets its bit in Seen (index 2 sets 4),
// which is how a second appearance is noticed; with 1u that allows for up to 32 keys.
std::size_t TRecordingParser::KeyIndex(std::string_view Key, const char* KeyAt, TKeySet& Set) {
  for (std::size_t i = 0; i < Set.Keys.size(); ++i) {
    if (Set.Keys[i] != Key) continue;
    if (Set.Has(i)) Fail(KeyAt, "duplicate key " + Quoted(Key) + ": each key may appear once");
    Set.Seen |= 1u << i;
    return i;
  }
  Fail(KeyAt, "unknown key " + Quoted(Key) + ": expected " + ListOf(Set.Keys, "or"));
}

bool TRecordingParser::ReadHeader(od::value& Root, TRecordingHeader& Header, bool Document) {
  od::object root =
      ExpectObject(Root, Document ? "a recording object with \"paper\", \"fonts\", \"options\" "
                                    "and \"pages\""
                                  : "a header object with \"paper\", \"fonts\" and \"options\"");
  // A stream's header accepts the first three keys and a document all four, so "pages" must stay
  // last in HeaderKeys.
  TKeySet keys{std::span(HeaderKeys).first(Document ? 4 : 3)};
  bool pages = false;
  ForEachField(root, [&](std::string_view key, const char* keyAt, od::value& value) {
    // Tested before KeyIndex, which would call the key unknown without saying where a stream keeps
    // its pages.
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

void TRecordingParser::ReadPaper(od::value& V, TRecordingHeader& Header) {
  od::object paper = ExpectObject(V, "a paper object with \"width\" and \"height\"");
  TKeySet keys{PaperKeys};
  // The same figure goes into the check and the message, so the two cannot disagree.
  const auto max = static_cast<std::int64_t>(MaxHostLength());
  const std::string expected = "a paper size from 1 to " + std::to_string(max) + " tenths of a millimetre";
  ForEachField(paper, [&](std::string_view key, const char* keyAt, od::value& value) {
    std::size_t i = KeyIndex(key, keyAt, keys);
    (i == 0 ? Header.PaperWidth : Header.PaperHeight) =
        static_cast<std::int32_t>(ReadInteger(value, 1, max, expected));
  });
}

void TRecordingParser::ReadFonts(od::value& V, TRecordingHeader& Header) {
  od::object fonts = ExpectObject(V, "an object of named fonts");
  ForEachField(fonts, [&](std::string_view key, const char* keyAt, od::value& value) {
    // Looked up before the font is read, so a repeated name is reported ahead of faults inside its
    // value.
    if (Header.Fonts.contains(key))
      Fail(keyAt, "duplicate font name " + Quoted(key) + ": each name may appear once");
    TFont font = ReadFont(value);
    // FindFont hands out pointers to the fonts in this map and runs keep them, so the header must
    // stay in place as long as its pages are used.
    Header.Fonts.emplace(std::string(key), std::move(font));
  });
}

TFont TRecordingParser::ReadFont(od::value& V) {
  od::object object = ExpectObject(V, "a font object with \"name\", \"size\", \"style\" and \"color\"");
  // ReadFont asks for no key in particular: a field not written keeps the value TFont starts with.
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

TFontStyles TRecordingParser::ReadStyle(od::value& V) {
  constexpr TFontStyle styles[] = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                   TFontStyle::fsStrikeOut};
  // Built once, at the first call, and then used both for the array's message and for each
  // element's.
  static const std::string expected = ListOf(StyleNames, "or");
  od::array array = ExpectArray(V, "an array of styles (" + expected + ")");
  TFontStyles style;
  ForEachElement(array, [&](od::value& element) {
    const char* at = At(element);
    std::string_view name = ReadString(element, expected);
    // StyleNames and styles are matched by index. The return leaves only the lambda, going on to
    // the next element; getting past the loop means that no name matched.
    for (std::size_t i = 0; i < std::size(StyleNames); ++i)
      if (name == StyleNames[i]) return style.Include(styles[i]);
    Fail(at, "expected " + expected + ", found " + Quoted(name));
  });
  return style;
}

// Tries the cheapest reading first: the colour straight from the token, then a string without
// escapes, a number, and last a string the parser has to unescape. Looking at the raw token does
// not consume the value, so each attempt can be followed by the next.
TColor TRecordingParser::ReadColor(od::value& V) {
  const std::string_view token = V.raw_json_token();
  if (TColor c; PlainColor(token, c)) return c;
  const char* at = token.data();
  std::string_view s;
  if (PlainString(V, s)) return ColorFromHex(s, at);
  od::json_type type;
  if (!V.type().get(type) && type == od::json_type::number) {
    // The range alone would admit numbers above 0xFFFFFF that are no colour; of those, the next
    // test keeps the ones IsSystemColor accepts.
    TColor c = static_cast<TColor>(ReadInteger(V, 0, 0x8000001E, ColorExpected));
    if (c > 0xFFFFFF && !IsSystemColor(c))
      Fail(at, "expected " + std::string(ColorExpected) + ", found " + Token(at));
    return c;
  }
  return ColorFromHex(ReadString(V, ColorExpected), at);
}

TColor TRecordingParser::ColorFromHex(std::string_view s, const char* at) const {
  // "#102030" gives rgb = 0x102030 and is returned as 0x302010. A character that is no hex digit
  // has d = -1, which ends the loop, and rgb is not used.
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

void TRecordingParser::ReadOptions(od::value& V, TRecordingHeader& Header) {
  od::object formats = ExpectObject(V, "an object of formats, each an object of options");
  // Format names are compared through SameText, not byte for byte as KeyIndex compares keys, and
  // the same holds for option names below.
  std::vector<std::string_view> seen;
  ForEachField(formats, [&](std::string_view format, const char* formatAt, od::value& value) {
    for (std::string_view f : seen)
      if (SameText(f, format))
        Fail(formatAt, "duplicate format " + Quoted(format) + ": each format may appear once");
    seen.push_back(format);
    // Without Rules any format and option name is taken; the shape of the objects, the kinds of
    // value and duplicates are still checked.
    if (Rules) {
      // The formats without options take an empty object and nothing else.
      bool optionless = false;
      for (const std::string& f : Rules->FormatsWithoutOptions) optionless |= SameText(f, format);
      if (optionless) {
        od::object fields = ExpectObject(value, "an object of options");
        ForEachField(fields, [&](std::string_view, const char* fieldAt, od::value&) {
          Fail(fieldAt, "format " + Quoted(format) + " has no options");
        });
        return;
      }
      bool formatKnown = false;
      std::vector<std::string_view> withOptions;  // the formats that have options, in the rules' order
      for (const std::string& k : Rules->Keys) {
        // A rule key has the form format.field, so "pdf.title" gives "pdf". The view is into the
        // rule's own string, which outlives withOptions.
        const std::string_view f = std::string_view(k).substr(0, k.find('.'));
        formatKnown |= SameText(f, format);
        if (std::find(withOptions.begin(), withOptions.end(), f) == withOptions.end())
          withOptions.push_back(f);
      }
      if (!formatKnown) {
        std::string list;
        for (std::string_view f : withOptions) list += (list.empty() ? "" : ", ") + std::string(f);
        Fail(formatAt, "unknown format " + Quoted(format) +
                           " in options: expected one of the formats that have options (" + list + ")");
      }
    }
    od::object fields = ExpectObject(value, "an object of options, such as {\"title\": \"Sales\"}");
    ForEachField(fields, [&](std::string_view field, const char* fieldAt, od::value& v) {
      const std::string key = std::string(format) + "." + std::string(field);
      if (Rules) {
        bool keyKnown = false;
        for (const std::string& k : Rules->Keys) keyKnown |= SameText(k, key);
        if (!keyKnown) {
          std::string list;
          // The comparison takes in the dot after the format, so "pdf" does not pick up the
          // options of a format whose name merely begins with it.
          for (const std::string& k : Rules->Keys)
            if (SameText(k.substr(0, format.size() + 1), key.substr(0, format.size() + 1)))
              list += (list.empty() ? "" : ", ") + k.substr(format.size() + 1);
          Fail(fieldAt,
               "unknown option " + Quoted(key) + ": the options of " + std::string(format) + " are " + list);
        }
      }
      // Header.Options holds the options of every format read so far, so both parts of the name
      // must match.
      for (const TRecordingOption& o : Header.Options)
        if (SameText(o.Format, format) && SameText(o.Field, field))
          Fail(fieldAt, "duplicate option " + Quoted(key) + ": each option may appear once");
      const char* at = At(v);
      std::string text = ReadOptionValue(v);
      if (Rules && Rules->CheckValue) {
        // The rule's exception knows nothing of the recording; passing its message to Fail adds
        // the place and the path of the value.
        try {
          Rules->CheckValue(key, text);
        } catch (const Exception& e) {
          Fail(at, e.what());
        }
      }
      Header.Options.push_back({std::string(format), std::string(field), std::move(text)});
    });
  });
}

// Gives every accepted value as text: true becomes "true" and 12 becomes "12". Fractions are
// refused by ReadInteger; null, arrays and objects by the default case.
std::string TRecordingParser::ReadOptionValue(od::value& V) {
  constexpr std::string_view expected = "a text, true or false, or a whole number";
  const char* at = At(V);
  od::json_type type = od::json_type::null;
  // ExpectType throws here, so the initial null of type does not reach the switch.
  if (V.type().get(type)) ExpectType(V, od::json_type::string, expected);
  std::string text;
  switch (type) {
    case od::json_type::string:
      Convert(ReadString(V, expected), text, at);
      return text;
    case od::json_type::boolean: {
      bool b;
      // The type was told by the first letter alone; get_bool reads the whole word, so tru fails
      // here.
      if (V.get_bool().get(b)) Fail(at, "malformed JSON: expected true or false, found " + Token(at));
      return b ? "true" : "false";
    }
    case od::json_type::number:
      return std::to_string(ReadInteger(V, INT64_MIN, INT64_MAX, expected));
    default:
      Fail(at, "expected " + std::string(expected) + ", found " + std::string(TypeName(type)));
  }
}

void TRecordingParser::ReadPage(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
  od::object page = ExpectObject(V, "a page object with \"runs\"");
  TKeySet keys{PageKeys, 0, &PlainPageKeys};
  // The key's index is ignored: whatever PageKeys lists is read as an array of runs, so another
  // page key would need a switch here. Runs are appended to what Page already holds.
  ForEachKnownField(page, keys, [&](std::size_t, const char*, od::value& value) {
    od::array runs = ExpectArray(value, "an array of runs");
    ForEachElement(runs, [&](od::value& run) { ReadRun(run, Page, Header); });
  });
}

void TRecordingParser::ReadRun(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
  const char* at = At(V);
  od::object object = ExpectObject(V, "a run object with \"x\", \"y\" and \"text\"");
  // The reference holds only while nothing else is appended to Page.Runs, so the run must be
  // finished before the next one is begun.
  TRecordingRun& run = Page.Runs.emplace_back();
  // The font used when the run names none. It is a pointer into the header, not a copy.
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
        // A text without escapes is converted straight from the recording; one with a backslash is
        // unescaped by ReadString first.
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
  // The first three RunKeys are the required ones and must stay in front. A run with "x" and
  // "text" alone fails at i = 1, and the message points at the run's opening bracket because the
  // missing key has no place of its own.
  for (std::size_t i = 0; i < 3; ++i)
    if (!keys.Has(i))
      Fail(at, "missing key " + Quoted(RunKeys[i]) + ": every run needs \"x\", \"y\" and \"text\"");
}

double TRecordingParser::ReadCoordinate(od::value& V) {
  double d;
  const std::string_view token = V.raw_json_token();
  // 100 is read directly; 10.5, 1e2 or ten digits go through ReadNumber. The range test below
  // covers both ways.
  if (!PlainInteger(token, d)) d = ReadNumber(V, CoordinateExpected());
  if (!(d >= CoordinateMin && d <= CoordinateMax))
    Fail(token.data(), "expected " + CoordinateExpected() + ", found " + Token(token.data()));
  return d;
}

// Runs are many and the text is the same for each, so it is built once and returned by reference.
const std::string& TRecordingParser::CoordinateExpected() {
  static const std::string expected =
      "a coordinate from " + std::to_string(static_cast<std::int64_t>(MinHostLength())) + " to " +
      std::to_string(static_cast<std::int64_t>(MaxHostLength())) + " tenths of a millimetre";
  return expected;
}

// A name gives a pointer into Header.Fonts, a font object one from Page.InternFont, so a run
// depends on both its header and its page.
const TFont* TRecordingParser::ReadRunFont(od::value& V, TRecordingPage& Page,
                                           const TRecordingHeader& Header) {
  constexpr std::string_view expected = "a font name from \"fonts\" or a font object";
  const char* at = At(V);
  std::string_view name;
  if (!PlainString(V, name)) {
    od::json_type type;
    // An object does not start with a quote, so PlainString refuses it without consuming it and it
    // can still be read here.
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

// FontList keeps up to eight names with their fonts, so that the usual lookup is a short run of
// compares. It is rebuilt when another header is passed or its size no longer fits: 3 fonts need 3
// entries, 20 need 8. A change that keeps both the header's address and the count goes unnoticed,
// so fonts must not be replaced while pages are read.
const TFont* TRecordingParser::FindFont(const TRecordingHeader& Header, std::string_view Name) {
  if (FontListOf != &Header || FontList.size() != std::min<std::size_t>(Header.Fonts.size(), 8)) {
    FontListOf = &Header;
    FontList.clear();
    for (const auto& [n, font] : Header.Fonts) {
      if (FontList.size() == 8) break;
      FontList.emplace_back(n, &font);
    }
  }
  for (const auto& [n, font] : FontList)
    if (n == Name) return font;
  // With eight fonts or fewer the list holds them all and a miss is final; otherwise the map is
  // asked for the rest.
  if (Header.Fonts.size() <= FontList.size()) return nullptr;
  auto found = Header.Fonts.find(Name);
  return found == Header.Fonts.end() ? nullptr : &found->second;
}

TAlignment TRecordingParser::ReadAlignment(od::value& V) {
  constexpr TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
  static const std::string expected = ListOf(AlignNames, "or");
  const char* at = At(V);
  std::string_view name;
  if (!PlainString(V, name)) name = ReadString(V, expected);
  // Matched by index, so alignments and AlignNames must keep the same order.
  for (std::size_t i = 0; i < std::size(AlignNames); ++i)
    if (name == AlignNames[i]) return alignments[i];
  Fail(at, "expected " + expected + ", found " + Quoted(name));
}

// Call it once the root object has been read through. current_location fails when no token is
// left, which is the good outcome here; success means there is more text.
void TRecordingParser::ExpectEnd() {
  const char* where = nullptr;
  if (!Document->current_location().get(where))
    Fail(where, std::string("unexpected text after the object: expected the end of the ") +
                    (OneLine ? "line (one object a line)" : "recording"));
}

od::value TRecordingParser::Root() {
  od::json_type type;
  // The type is checked before get_value because simdjson does not give a document that is a bare
  // number or string as a value.
  if (error_code e = Document->type().get(type)) FailJson(e, FirstToken(Text));
  if (type != od::json_type::object)
    Fail(FirstToken(Text), "expected a recording object, found " + std::string(TypeName(type)));
  od::value root;
  if (error_code e = Document->get_value().get(root)) FailJson(e, nullptr);
  return root;
}

// Leaves Next and End at the array of pages for the caller to step through, or returns false when
// the root has no "pages". Rewinding ends the use of values taken earlier from the document, so
// the header must be finished by then.
bool TRecordingParser::FindPages(od::array_iterator& Next, od::array_iterator& End) {
  // The pages may come before the header's keys: read them on a second pass.
  Document->rewind();
  od::value root = Root();
  od::object object;
  if (error_code e = root.get_object().get(object)) FailJson(e, nullptr);
  for (auto result : object) {
    od::field field;
    std::string_view key;
    if (error_code e = std::move(result).get(field)) FailJson(e, nullptr);
    if (error_code e = field.unescaped_key().get(key)) FailJson(e, nullptr);
    // A value left unread is skipped by the parser when the loop moves on, so the header is not
    // read a second time.
    if (key != "pages") continue;
    TStep step(*this, "pages");
    od::array pages = ExpectArray(field.value(), "an array of pages");
    if (error_code e = pages.begin().get(Next)) FailJson(e, nullptr);
    if (error_code e = pages.end().get(End)) FailJson(e, nullptr);
    return true;
  }
  return false;
}

}  // namespace velto::recording
