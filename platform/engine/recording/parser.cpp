/*
 * Reads a recording's JSON through simdjson's on-demand values into a header and pages, checking
 * keys, types and ranges on the way. ReadHeader comes first and only notes that "pages" is there;
 * FindPages then rewinds the document and hands out the array's iterators, and ReadPage fills one
 * page, run by run. Faults end in Fail, which throws an ERecordingError with the line, the column
 * and the path, so the code after such a call does not run. Runs hold pointers to fonts of the
 * header and to links and drawings of their page, so both must outlive the runs.
 */
#include "platform/engine/recording/parser.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/classlib/text_routines.h"
#include "platform/engine/recording/messages.h"

namespace velto::recording {

namespace {

// The bit of a key is its ERunKey value, the same numbering that RunKeys and TKeySet::Seen use, so
// sets of keys are compared with plain bit operations. A value of 32 or more would not fit.
constexpr std::uint32_t KeyBits(std::initializer_list<ERunKey> Keys) {
  std::uint32_t bits = 0;
  for (ERunKey k : Keys) bits |= 1u << k;
  return bits;
}

}  // namespace

// What each kind of item takes and needs, by TRecordingItemKind.
struct TItemRules {
  // One bit for each key the kind takes, required or not.
  std::uint32_t Allowed;
  std::span<const std::string_view> Named;  // its keys, for messages
  std::string_view For;                     // after the list of keys in a message
  std::span<const ERunKey> Required;        // in the order their absence is told
  std::string_view Needs;
};
namespace {

constexpr ERunKey TextRequired[] = {rkX, rkY, rkText};
constexpr ERunKey LineRequired[] = {rkX1, rkY1, rkX2, rkY2};
constexpr ERunKey BoxRequired[] = {rkX, rkY, rkWidth, rkHeight};
constexpr ERunKey PictureRequired[] = {rkX, rkY, rkWidth, rkHeight, rkPicture};
constexpr ERunKey OutlineRequired[] = {rkTitle};
// Indexed by TRecordingItemKind, so the rows must keep the order of that enum. Row 0 is also what
// ReadRun starts from before any "kind" is seen. A key added to a kind has to go into both its
// bits and its list of names, or the messages and the check disagree.
constexpr TItemRules ItemRules[] = {
    {KeyBits({rkX, rkY, rkText, rkFont, rkBackground, rkAlign, rkLink, rkKind}), TextKeys, "", TextRequired,
     "every run needs \"x\", \"y\" and \"text\""},
    {KeyBits({rkKind, rkX1, rkY1, rkX2, rkY2, rkWidth, rkColor, rkStyle}), LineKeys, " for a line",
     LineRequired, "every line needs \"x1\", \"y1\", \"x2\" and \"y2\""},
    {KeyBits({rkKind, rkX, rkY, rkWidth, rkHeight, rkFill, rkBorder}), BoxKeys, " for a box", BoxRequired,
     "every box needs \"x\", \"y\", \"width\" and \"height\""},
    {KeyBits({rkKind, rkX, rkY, rkWidth, rkHeight, rkPicture}), PictureItemKeys, " for a picture",
     PictureRequired, "every picture needs \"x\", \"y\", \"width\", \"height\" and \"picture\""},
    {KeyBits({rkKind, rkTitle, rkLevel, rkY}), OutlineKeys, " for an outline entry", OutlineRequired,
     "every outline entry needs \"title\""},
};

// Once a kind is known, the message lists the keys of that kind alone; a set without item rules
// lists all its keys.
std::string ItemKeysExpected(const TKeySet& Set) {
  if (!Set.Item) return ListOf(Set.Keys, "or");
  return ListOf(Set.Item->Named, "or") + std::string(Set.Item->For);
}

const std::string& PenWidthExpected() {
  static const std::string expected = "a pen width from 0 to " +
                                      std::to_string(static_cast<std::int64_t>(MaxHostLength())) +
                                      " tenths of a millimetre";
  return expected;
}

// The index of Name among Names, or Names.size() for none. Names are lower case, as recordings
// mostly spell them, which the first pass matches byte for byte; others ("Center", "BOLD") are
// the same names in any letter case, as the command's format names are.
std::size_t IndexOfName(std::string_view Name, std::span<const std::string_view> Names) {
  // The exact comparison goes over the whole list before any name is compared without regard to
  // case, so the usual spelling never pays for the slower test.
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (Name == Names[i]) return i;
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Name, Names[i])) return i;
  return Names.size();
}

}  // namespace

// Turns a pointer into a line and column, which works only for a pointer into Text or just past
// its end. A null pointer, or one into the parser's buffer of unescaped strings, gives a message
// without a column. That is why the readers pass the place of the value and not of the string they
// got from it.
void TRecordingParser::Fail(const char* At, std::string_view What) const {
  if (At && At >= Text.data() && At <= Text.data() + Text.size()) {
    if (Places) {
      // Text is then only a part of the recording, so the offset in it has to be translated to a
      // place in the whole.
      const auto [line, column] = Places->PlaceOf(static_cast<std::size_t>(At - Text.data()));
      FailAt(line, column, What);
    }
    // Lines count from FirstLine, so a line of a stream is told by its number in the stream. For a
    // comma after a leading é, which takes two bytes, the column is 2, not 3.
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
  // With no usable place, a line of a stream still has its number; a document gets 0, which FailAt
  // leaves out.
  FailAt(OneLine ? FirstLine : 0, 0, What);
}

// Builds messages such as "name:12:5: pages[0].runs[3].x: expected ...". A line or column of 0 and
// an empty path are left out together with their colons.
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

bool TRecordingParser::TextEndsOpen() const { return Places ? Places->WholeEndsOpen() : EndsOpen(Text); }

// Some error codes come without a useful place, so it is searched for in the text again: the first
// invalid byte, the string left open or the control character. For the others At is used, or where
// the parser stands if At is null.
void TRecordingParser::FailJson(error_code Error, const char* At) const {
  if (Error == simdjson::UTF8_ERROR) {
    std::size_t bad = FindInvalidUtf8(Text);
    Fail(Text.data() + bad, InvalidUtf8Problem);
  }
  if (Error == simdjson::EMPTY) Fail(nullptr, "no JSON found: expected a recording object");
  if (Error == simdjson::UNCLOSED_STRING) At = UnclosedStringAt(Text);
  if (Error == simdjson::UNESCAPED_CHARS) At = ControlInStringAt(Text);
  if (!At && Document) {
    const char* where = nullptr;
    if (!Document->current_location().get(where)) At = where;
  }
  // A text cut short can show up as a plain syntax error wherever the parser happened to be. If
  // brackets or a string are still open at the end, the end is the better place to point at.
  if ((Error == simdjson::TAPE_ERROR || Error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) && TextEndsOpen())
    Fail(Text.data() + Text.size(), "malformed JSON: the text ends before every object and array is closed");
  Fail(At, JsonProblem(Error));
}

// Writes the steps from the root to the current value: "pages", 0, "runs", 3, "x" become
// pages[0].runs[3].x. Depth can be larger than Path has room for; the deeper steps are then not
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

// Gives the value at At as it is written, for "found ..." in a message. At must lie inside Text,
// since the length of the rest is counted from it.
std::string TRecordingParser::Token(const char* At) const {
  std::string_view rest(At, Text.data() + Text.size() - At);
  std::string recording;  // what follows in the recording, of which the text is a part
  if (Places) {
    // rest becomes a view of recording, which is why that string is declared outside this block.
    // 4096 bytes are plenty for what Printable keeps.
    recording = Places->TextAt(static_cast<std::size_t>(At - Text.data()), 4096);
    rest = recording;
  }
  std::size_t end = 0;
  if (!rest.empty() && rest[0] == '"') {
    // A backslash takes the next byte with it, so \" does not end the string. That step can pass
    // the end of a text cut short, which the min below brings back.
    end = 1;
    while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
    end = std::min(end + 1, rest.size());
  } else {
    while (end < rest.size() && end < 40 && !std::strchr(" \t\r\n,]}", rest[end])) ++end;
  }
  return Printable(rest.substr(0, end));
}

// The hint starts with its own colon because it is put straight after the token: "found NaN: JSON
// has no NaN or Infinity".
std::string TRecordingParser::NotANumber(const char* At) const {
  std::string token = Token(At);
  return token.find("NaN") != std::string::npos || token.find("Infinity") != std::string::npos
             ? ": JSON has no NaN or Infinity"
             : "";
}

// Returns only when V has the wanted type. The readers call it after a failed read to get the
// message for a wrong type, and go on to FailJson should it return after all.
void TRecordingParser::ExpectType(od::value& V, od::json_type Wanted, std::string_view Expected) {
  const char* at = At(V);
  od::json_type type;
  // The type is told by the first character, so this is a value that starts like none, such as NaN
  // or .5. NaN and Infinity get the hint in place of the words "malformed JSON".
  if (V.type().get(type)) {
    std::string hint = NotANumber(at);
    Fail(at, (hint.empty() ? "malformed JSON: expected " : "expected ") + std::string(Expected) + ", found " +
                 Token(at) + hint);
  }
  if (type != Wanted) {
    // The parser tells null and true or false by their first letter: nan, nil or tru are none of them.
    std::string token = Token(at);
    // The text nan passes as null by its first letter; comparing the whole token shows that it is
    // not JSON at all, which is a different message from a null in the wrong place.
    if ((type == od::json_type::null && token != "null") ||
        (type == od::json_type::boolean && token != "true" && token != "false"))
      Fail(at, "malformed JSON: expected " + std::string(Expected) + ", found " + token);
    // Here the JSON itself is well formed and only the type is wrong, so the message names the
    // type and not the text.
    Fail(at, "expected " + std::string(Expected) + ", found " + std::string(TypeName(type)));
  }
}

od::object TRecordingParser::ExpectObject(od::value& V, std::string_view Expected) {
  od::object object;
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

// The result is a view into the parser's buffer, not into Text. Take At(V) before the call if a
// later check may fail, and copy what has to outlast the parse.
std::string_view TRecordingParser::ReadString(od::value& V, std::string_view Expected) {
  std::string_view s;
  if (error_code e = V.get_string().get(s)) {
    if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::string, Expected);
    FailJson(e, At(V));
  }
  return s;
}

// At is the place of the value in Text. It is passed separately because Utf8 may be an unescaped
// copy elsewhere, for which Fail could give no line or column.
void TRecordingParser::Convert(std::string_view Utf8, std::string& Out, const char* At) {
  Out.clear();
  if (!Utf8ToEngineText(Utf8, Out, Replaced, Encoding))
    Fail(At, "invalid UTF-8 in a text (an escaped lone surrogate)");
}

double TRecordingParser::ReadNumber(od::value& V, std::string_view Expected) {
  // Taken before the read, which moves the parser past the value.
  const char* at = At(V);
  double d;
  if (error_code e = V.get_double().get(d)) {
    if (e == simdjson::INCORRECT_TYPE) ExpectType(V, od::json_type::number, Expected);
    Fail(at, "expected " + std::string(Expected) + ", found " + Token(at) + NotANumber(at));
  }
  return d;
}

// Takes only numbers written as whole ones: 12 passes, while 12.0 and 1e2 count as floating point
// and fail even though their value is whole. The limits are inclusive, so callers can narrow the
// result to the type whose range they pass.
std::int64_t TRecordingParser::ReadInteger(od::value& V, std::int64_t Min, std::int64_t Max,
                                           std::string_view Expected) {
  const char* at = At(V);
  ExpectType(V, od::json_type::number, Expected);
  od::number_type type;
  std::int64_t i;
  if (V.get_number_type().get(type) || type != od::number_type::signed_integer || V.get_int64().get(i) ||
      i < Min || i > Max) {
    // A number at the very end of a cut text may only look wrong because its rest is gone, so that
    // is ruled out before the number is blamed.
    FailIfCutShort(at);
    Fail(at, "expected " + std::string(Expected) + ", found " + Token(at));
  }
  return i;
}

// Returns quietly unless the token at At runs to the end of a text that is still open. With a text
// that ends in "size": - the message is then about the end, not about the lone minus sign.
void TRecordingParser::FailIfCutShort(const char* At) const {
  const char* end = Text.data() + Text.size();
  const char* p = At;
  while (p < end && !std::strchr(" \t\r\n,]}", *p)) ++p;
  if (p == end && TextEndsOpen())
    Fail(end, "malformed JSON: the text ends before every object and array is closed");
}

// Checks a key and marks it as seen in Set; the index it returns is the key's position in
// Set.Keys, which the callers switch on. Reordering a key list therefore means changing those
// switches too.
std::size_t TRecordingParser::KeyIndex(std::string_view Key, const char* KeyAt, TKeySet& Set) {
  for (std::size_t i = 0; i < Set.Keys.size(); ++i) {
    if (Set.Keys[i] != Key) continue;
    // Tested before the duplicate check, since ReadItemKey marks the keys a kind does not take as
    // seen: they must be told as unknown, not as duplicates.
    if (Set.Item && !((Set.Item->Allowed >> i) & 1)) break;
    if (Set.Has(i)) Fail(KeyAt, "duplicate key " + Quoted(Key) + ": each key may appear once");
    Set.Seen |= 1u << i;
    return i;
  }
  Fail(KeyAt, "unknown key " + Quoted(Key) + ": expected " + ItemKeysExpected(Set));
}

// Reads all but the pages and returns whether there are any. The Document parameter tells a whole
// document from a stream's header line, and hides the member of the same name in this method.
bool TRecordingParser::ReadHeader(od::value& Root, TRecordingHeader& Header, bool Document) {
  od::object root =
      ExpectObject(Root, Document ? "a recording object with \"paper\", \"fonts\", \"options\" "
                                    "and \"pages\""
                                  : "a header object with \"paper\", \"fonts\" and \"options\"");
  // "pages" is the fifth header key, so a stream's set of four leaves it out of the keys that an
  // unknown-key message offers.
  TKeySet keys{std::span(HeaderKeys).first(Document ? 5 : 4)};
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
        ReadPictures(value, Header);
        break;
      case 3:
        ReadOptions(value, Header);
        break;
      default:
        pages = true;  // read after the header, whatever the order of the keys
    }
  });
  return pages;
}

// Neither size is required here: one that is left out keeps the value Header came with.
void TRecordingParser::ReadPaper(od::value& V, TRecordingHeader& Header) {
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

void TRecordingParser::ReadFonts(od::value& V, TRecordingHeader& Header) {
  od::object fonts = ExpectObject(V, "an object of named fonts");
  ForEachField(fonts, [&](std::string_view key, const char* keyAt, od::value& value) {
    if (Header.Fonts.contains(key))
      Fail(keyAt, "duplicate font name " + Quoted(key) + ": each name may appear once");
    // The name is checked before the font is read, so a duplicate is reported at its key whatever
    // its value holds. The key is a view, hence the copy for the map.
    TFont font = ReadFont(value);
    Header.Fonts.emplace(std::string(key), std::move(font));
  });
}

// Used for the header's named fonts and for fonts written inside a run. Keys may be left out, and
// their fields keep the defaults of TFont. The case numbers follow FontKeys: name, size, style,
// color.
TFont TRecordingParser::ReadFont(od::value& V) {
  od::object object = ExpectObject(V, "a font object with \"name\", \"size\", \"style\" and \"color\"");
  TFont font;
  TKeySet keys{FontKeys, 0, &PlainFontKeys};
  ForEachKnownField(object, keys, [&](std::size_t key, const char*, od::value& value) {
    switch (key) {
      case 0: {
        const char* at = At(value);
        Convert(ReadString(value, "a font name"), font.Name, at);
        // Tested after the conversion, on the text the engine will really see.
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
  // styles[i] belongs to StyleNames[i], so the two lists must change together. An empty array is
  // allowed and leaves the style as it was made.
  constexpr TFontStyle styles[] = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                   TFontStyle::fsStrikeOut};
  static const std::string expected = ListOf(StyleNames, "or");
  od::array array = ExpectArray(V, "an array of styles (" + expected + ")");
  TFontStyles style;
  ForEachElement(array, [&](od::value& element) {
    const char* at = At(element);
    std::string_view name = ReadString(element, expected);
    // This return leaves only the lambda, for the next element; the Fail below is reached by names
    // that are not in the list.
    if (std::size_t i = IndexOfName(name, StyleNames); i < std::size(StyleNames))
      return style.Include(styles[i]);
    Fail(at, "expected " + expected + ", found " + Quoted(name));
  });
  return style;
}

// Tries the spellings from the commonest to the rarest: "#RRGGBB" read in place, another string
// without escapes, a number, and last a string that has to be unescaped. Anything else gets its
// message from ReadString.
TColor TRecordingParser::ReadColor(od::value& V) {
  const std::string_view token = V.raw_json_token();
  if (TColor c; PlainColor(token, c)) return c;
  const char* at = token.data();
  std::string_view s;
  if (PlainString(V, s)) return ColorFromHex(s, at);
  od::json_type type;
  if (!V.type().get(type) && type == od::json_type::number) {
    // A number is taken as a TColor as it stands, without the swap of red and blue that "#RRGGBB"
    // needs. Above 0xFFFFFF only the values that IsSystemColor accepts pass.
    TColor c = static_cast<TColor>(ReadInteger(V, 0, 0x8000001E, ColorExpected));
    if (c > 0xFFFFFF && !IsSystemColor(c))
      Fail(at, "expected " + std::string(ColorExpected) + ", found " + Token(at));
    return c;
  }
  return ColorFromHex(ReadString(V, ColorExpected), at);
}

// Checks the length, the # and each digit, in either letter case. "#FF8000" gives rgb 0xFF8000 and
// the result 0x0080FF, red now in the lowest byte.
TColor TRecordingParser::ColorFromHex(std::string_view s, const char* at) const {
  TColor rgb = 0;
  bool ok = s.size() == 7 && s[0] == '#';
  for (std::size_t i = 1; ok && i < 7; ++i) {
    const int d = HexDigits[static_cast<unsigned char>(s[i])];
    // A bad digit is -1 and spoils rgb, but ok then ends the loop and Fail throws before rgb is
    // used.
    ok = d >= 0;
    rgb = rgb * 16 + static_cast<TColor>(d);
  }
  if (!ok) Fail(at, "expected " + std::string(ColorExpected) + ", found " + Quoted(s));
  // "#RRGGBB" to 0x00BBGGRR.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Without Rules, formats and options of any name are taken and only duplicates are refused. With
// Rules, the names are checked against its lists and each value by its CheckValue, if set. Names
// are compared with SameText throughout, so two spellings that differ only in case are duplicates.
void TRecordingParser::ReadOptions(od::value& V, TRecordingHeader& Header) {
  od::object formats = ExpectObject(V, "an object of formats, each an object of options");
  std::vector<std::string_view> seen;
  ForEachField(formats, [&](std::string_view format, const char* formatAt, od::value& value) {
    for (std::string_view f : seen)
      if (SameText(f, format))
        Fail(formatAt, "duplicate format " + Quoted(format) + ": each format may appear once");
    seen.push_back(format);
    if (Rules) {
      // The formats without options take an empty object and nothing else.
      bool optionless = false;
      for (const std::string& f : Rules->FormatsWithoutOptions) optionless |= SameText(f, format);
      // Any field at all is refused here, so {} is the one object that passes; the return then
      // goes on to the next format.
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
        // The rules' keys are written "format.field", so the part before the dot is the format. It
        // is taken as a view of the key itself, which lives in Rules, and so stays valid in
        // withOptions after this loop step.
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
          // The dot is part of what is compared, so that a format does not match a longer name:
          // for "xls" the first four characters "xls." differ from the "xlsx" of "xlsx.title".
          for (const std::string& k : Rules->Keys)
            if (SameText(k.substr(0, format.size() + 1), key.substr(0, format.size() + 1)))
              list += (list.empty() ? "" : ", ") + k.substr(format.size() + 1);
          Fail(fieldAt,
               "unknown option " + Quoted(key) + ": the options of " + std::string(format) + " are " + list);
        }
      }
      for (const TRecordingOption& o : Header.Options)
        if (SameText(o.Format, format) && SameText(o.Field, field))
          Fail(fieldAt, "duplicate option " + Quoted(key) + ": each option may appear once");
      // The place is kept because the value is first turned into text and only then checked; a
      // message from CheckValue would otherwise have no line or column.
      const char* at = At(v);
      std::string text = ReadOptionValue(v);
      if (Rules && Rules->CheckValue) {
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

// Gives every accepted type as text, the one form TRecordingOption holds: true becomes "true" and
// 12 becomes "12". Null, arrays, objects and fractions are refused.
std::string TRecordingParser::ReadOptionValue(od::value& V) {
  constexpr std::string_view expected = "a text, true or false, or a whole number";
  const char* at = At(V);
  od::json_type type = od::json_type::null;
  // The type could not be told, so ExpectType meets the same error when it asks again and throws
  // with the full message.
  if (V.type().get(type)) ExpectType(V, od::json_type::string, expected);
  std::string text;
  switch (type) {
    case od::json_type::string:
      Convert(ReadString(V, expected), text, at);
      return text;
    case od::json_type::boolean: {
      bool b;
      // The type came from the first letter alone, so tru gets this far and fails only when it is
      // read.
      if (V.get_bool().get(b)) Fail(at, "malformed JSON: expected true or false, found " + Token(at));
      return b ? "true" : "false";
    }
    case od::json_type::number:
      return std::to_string(ReadInteger(V, INT64_MIN, INT64_MAX, expected));
    default:
      Fail(at, "expected " + std::string(expected) + ", found " + std::string(TypeName(type)));
  }
}

// The index of the key is not looked at, since "runs" is the one key a page has; a second key
// would need a switch here. A page without it is accepted and stays empty.
void TRecordingParser::ReadPage(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
  od::object page = ExpectObject(V, "a page object with \"runs\"");
  TKeySet keys{PageKeys, 0, &PlainPageKeys};
  ForEachKnownField(page, keys, [&](std::size_t, const char*, od::value& value) {
    od::array runs = ExpectArray(value, "an array of runs");
    ForEachElement(runs, [&](od::value& run) { ReadRun(run, Page, Header); });
  });
}

void TRecordingParser::ReadRun(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header) {
  // The place of the whole run, for messages about a key that is missing and so has no place of
  // its own.
  const char* at = At(V);
  od::object object = ExpectObject(V, "a run object with \"x\", \"y\" and \"text\"");
  // The run is filled in place, so when a later step throws, Page is left with a run read in part
  // and should not be used.
  TRecordingRun& run = Page.Runs.emplace_back();
  run.Font = &Header.DefaultFont;
  // A run counts as text until "kind" says otherwise; ReadItemKey then puts the rules of that kind
  // in keys.Item.
  TKeySet keys{RunKeys, 0, &PlainRunKeys, &ItemRules[0]};
  TItemState item{run, Page, Header, keys};
  ForEachKnownField(object, keys, [&](std::size_t key, const char* keyAt, od::value& value) {
    switch (key) {
      case rkX:
        run.X = ReadCoordinate(value);
        break;
      case rkY:
        run.Y = ReadCoordinate(value);
        break;
      case rkText: {
        const char* textAt = At(value);
        std::string_view text;
        // A string without escapes is converted straight from the recording's text; only the
        // others go through the parser's buffer first.
        Convert(PlainString(value, text) ? text : ReadString(value, "a text"), run.Text, textAt);
        break;
      }
      case rkFont:
        run.Font = ReadRunFont(value, Page, Header);
        break;
      case rkBackground:
        run.Background = ReadColor(value);
        break;
      case rkAlign:
        run.Alignment = ReadAlignment(value);
        break;
      default:
        ReadItemKey(key, keyAt, value, item);
    }
  });
  // Most items are text runs with their keys, told at once; the rest are checked apart.
  constexpr std::uint32_t textNeeds = KeyBits({rkX, rkY, rkText});
  // An explicit "kind": "text" also goes to FinishItem, because its marks set bits outside
  // Allowed; they are taken off there. A plain text run with its three required keys ends here.
  if (run.Kind != TRecordingItemKind::Text || (keys.Seen & ~ItemRules[0].Allowed) != 0 ||
      (keys.Seen & textNeeds) != textNeeds)
    FinishItem(at, run, Page, keys, item);
}

// Takes the keys that ReadRun does not handle itself. Keys may come in any order, so values are
// stored before it is certain that the kind takes them, and KeyAt keeps their places for
// FinishItem to blame.
void TRecordingParser::ReadItemKey(std::size_t Key, const char* KeyAt, od::value& V, TItemState& Item) {
  TRecordingRun& Run = Item.Run;
  TRecordingPage& Page = Item.Page;
  TKeySet& Keys = Item.Keys;
  Item.KeyAt[Key] = KeyAt;
  auto draw = [&]() -> TRecordingDrawing& {
    // The drawing is made by the first key that needs one, so text runs and outline entries add
    // none to the page.
    if (!Item.Drawing) Item.Drawing = &Page.Drawings.emplace_back();
    return *Item.Drawing;
  };
  switch (Key) {
    case rkLink:
      Run.Link = &Page.Links.emplace_back(ReadLink(V));
      break;
    case rkKind: {
      const char* kindAt = At(V);
      // The position in KindNames is the value of the enum, so names, enum and ItemRules share one
      // order.
      Run.Kind = static_cast<TRecordingItemKind>(ReadName(V, KindNames));
      const TItemRules& rules = ItemRules[static_cast<std::size_t>(Run.Kind)];
      // A key before the kind that the kind does not take.
      if (const std::uint32_t before = Keys.Seen & ~rules.Allowed) {
        // before is not zero, so the search ends at its lowest bit. That is the first such key in
        // the order of RunKeys, not in the recording: {"text": "a", "kind": "line"} names "text".
        std::size_t first = 0;
        while (!((before >> first) & 1)) ++first;
        Fail(kindAt, "unknown key " + Quoted(RunKeys[first]) + " before it: expected " +
                         ListOf(rules.Named, "or") + std::string(rules.For));
      }
      Keys.Item = &rules;
      // From here on the keys this kind does not take count as seen. With four keys and Allowed
      // 0101, the mask 1111 gives Marked 1010. Marked is kept so that FinishItem can tell these
      // bits from keys really read.
      Item.Marked = ((1u << std::size(RunKeys)) - 1) & ~rules.Allowed;
      Keys.Seen |= Item.Marked;
      break;
    }
    case rkX1:
      // A line's start shares the fields of a text's position; only its end needs the drawing.
      Run.X = ReadCoordinate(V);
      break;
    case rkY1:
      Run.Y = ReadCoordinate(V);
      break;
    case rkX2:
      draw().X2 = ReadCoordinate(V);
      break;
    case rkY2:
      draw().Y2 = ReadCoordinate(V);
      break;
    case rkWidth:
      // A line's is its pen's, a box's or a picture's its size: told apart once the kind is known.
      Item.KeyAt[rkWidth] = At(V);
      // A width that comes before the kind is read as a coordinate, which may be negative;
      // FinishItem tests it again if the item turns out to be a line.
      draw().Width = Keys.Item != &ItemRules[0] && Run.Kind == TRecordingItemKind::Line ? ReadPenWidth(V)
                                                                                        : ReadCoordinate(V);
      break;
    case rkHeight:
      draw().Height = ReadCoordinate(V);
      break;
    case rkColor:
      draw().Pen.Color = ReadColor(V);
      break;
    case rkStyle:
      draw().Pen.Style = ReadPenStyle(V);
      break;
    case rkFill:
      draw().Fill = ReadColor(V);
      break;
    case rkBorder:
      draw().Pen = ReadBorder(V);  // a box has no other pen
      break;
    case rkTitle: {
      const char* titleAt = At(V);
      // An outline entry keeps its title in the text field, which its kind leaves free since it
      // takes no "text".
      Convert(ReadString(V, "a title"), Run.Text, titleAt);
      if (Run.Text.empty()) Fail(titleAt, "expected a title that is not empty, found " + Token(titleAt));
      break;
    }
    case rkLevel:
      Run.Level = static_cast<std::int32_t>(
          ReadInteger(V, 1, INT32_MAX, "an outline level: a whole number from 1 (the top level)"));
      break;
    default:
      // What remains is "picture", as ReadRun has already dealt with the other keys of RunKeys.
      draw().Picture = ReadItemPicture(V, Item.Header);
  }
}

// Does the checks that need the whole object: keys that do not fit the kind, then required keys
// that are missing, then the fields whose meaning depends on the kind. The order matters, since a
// misplaced key often explains a missing one.
void TRecordingParser::FinishItem(const char* At, TRecordingRun& Run, TRecordingPage& Page,
                                  const TKeySet& Keys, TItemState& Item) {
  const TItemRules& rules = ItemRules[static_cast<std::size_t>(Run.Kind)];
  // Without this the keys marked by ReadItemKey would look like keys of other kinds, and each item
  // with a "kind" would fail.
  const std::uint32_t seen = Keys.Seen & ~Item.Marked;
  // Without a kind, the keys of other kinds (read by ReadItemKey, which knows where they are).
  if (const std::uint32_t other = seen & ~rules.Allowed) {
    // The size of RunKeys stands for none found yet. Comparing the places picks the key that comes
    // first in the recording, the one a reader meets first.
    std::size_t first = std::size(RunKeys);
    for (std::size_t i = 0; i < std::size(RunKeys); ++i)
      if ((other >> i) & 1 && (first == std::size(RunKeys) || Item.KeyAt[i] < Item.KeyAt[first])) first = i;
    // Reading the key is over, so it is put back on the path for the message to name it.
    TStep step(*this, RunKeys[first]);
    Fail(Item.KeyAt[first], "unknown key " + Quoted(RunKeys[first]) + ": expected " +
                                ListOf(rules.Named, "or") + std::string(rules.For));
  }
  // The first missing key in the order of Required is the one reported: a text run with none of
  // its keys is told about "x".
  for (const ERunKey key : rules.Required)
    if (!((seen >> key) & 1))
      Fail(At, "missing key " + Quoted(RunKeys[key]) + ": " + std::string(rules.Needs));
  // These two kinds draw nothing, so their Drawing is not set.
  if (Run.Kind == TRecordingItemKind::Text || Run.Kind == TRecordingItemKind::Outline) return;
  TRecordingDrawing& d = Item.Drawing ? *Item.Drawing : Page.Drawings.emplace_back();
  switch (Run.Kind) {
    case TRecordingItemKind::Line:
      if ((seen >> rkWidth) & 1) {
        if (d.Width < 0) {  // read before the kind, as a size
          TStep step(*this, RunKeys[rkWidth]);
          const char* widthAt = Item.KeyAt[rkWidth];
          Fail(widthAt, "expected " + PenWidthExpected() + ", found " + Token(widthAt));
        }
        // For a line, "width" is the thickness of the pen: 5 ends up in Pen.Width and Width goes
        // back to 0, so that it is not taken for a size. Without the key the pen keeps its default
        // width.
        d.Pen.Width = d.Width;
        d.Width = 0;
      }
      break;
    case TRecordingItemKind::Box:
      if (!((seen >> rkBorder) & 1)) d.Pen.Width = 0;  // no border
      break;
    default:
      break;
  }
  // Linked only now, after the checks and the move of the width.
  Run.Drawing = &d;
}

double TRecordingParser::ReadCoordinate(od::value& V) {
  double d;
  const std::string_view token = V.raw_json_token();
  // Only whole numbers of up to nine digits take the short way; 12.5 or a number of ten digits
  // goes through ReadNumber and gives the same kind of result.
  if (!PlainInteger(token, d)) d = ReadNumber(V, CoordinateExpected());
  // Written as a negated range so that a value that compares false with everything would be
  // refused as well.
  if (!(d >= CoordinateMin && d <= CoordinateMax))
    Fail(token.data(), "expected " + CoordinateExpected() + ", found " + Token(token.data()));
  return d;
}

const std::string& TRecordingParser::CoordinateExpected() {
  static const std::string expected =
      "a coordinate from " + std::to_string(static_cast<std::int64_t>(MinHostLength())) + " to " +
      std::to_string(static_cast<std::int64_t>(MaxHostLength())) + " tenths of a millimetre";
  return expected;
}

// Returns a pointer that the run keeps: into Header for a named font, into Page for a font object.
// Names are compared as the UTF-8 of the recording, without conversion, just as ReadFonts stored
// them.
const TFont* TRecordingParser::ReadRunFont(od::value& V, TRecordingPage& Page,
                                           const TRecordingHeader& Header) {
  constexpr std::string_view expected = "a font name from \"fonts\" or a font object";
  const char* at = At(V);
  std::string_view name;
  if (!PlainString(V, name)) {
    od::json_type type;
    // An object does not start with a quote, so PlainString has already turned it down and it is
    // tested here, before the slower string read.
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

// Keeps the first eight fonts in a short list, which is quicker to walk than the map for the few
// fonts a recording mostly names. The list points into Header.Fonts, so the fonts must not change
// while runs are read.
const TFont* TRecordingParser::FindFont(const TRecordingHeader& Header, std::string_view Name) {
  // The list is made again for another header, or when the header has gained fonts that the list
  // still has room for.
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
  // If the list holds all the fonts, a miss is final: with 3 fonts the map is never asked, with 12
  // it is asked for names beyond the first 8.
  if (Header.Fonts.size() <= FontList.size()) return nullptr;
  auto found = Header.Fonts.find(Name);
  return found == Header.Fonts.end() ? nullptr : &found->second;
}

TAlignment TRecordingParser::ReadAlignment(od::value& V) {
  // In the order of AlignNames: left, right, center.
  constexpr TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
  static const std::string expected = ListOf(AlignNames, "or");
  const char* at = At(V);
  std::string_view name;
  if (!PlainString(V, name)) name = ReadString(V, expected);
  if (std::size_t i = IndexOfName(name, AlignNames); i < std::size(AlignNames)) return alignments[i];
  Fail(at, "expected " + expected + ", found " + Quoted(name));
}

// Returns the position in Names, which callers map to an enum or compare; a name outside the list
// throws, so the result is always a valid index.
std::size_t TRecordingParser::ReadName(od::value& V, std::span<const std::string_view> Names) {
  const std::string expected = ListOf(Names, "or");
  const char* at = At(V);
  const std::string_view name = ReadString(V, expected);
  if (std::size_t i = IndexOfName(name, Names); i < Names.size()) return i;
  Fail(at, "expected " + expected + ", found " + Quoted(name));
}

// Like ReadCoordinate, but from 0 up, as a pen has no negative width.
double TRecordingParser::ReadPenWidth(od::value& V) {
  double d;
  const std::string_view token = V.raw_json_token();
  if (!PlainInteger(token, d)) d = ReadNumber(V, PenWidthExpected());
  if (!(d >= 0 && d <= CoordinateMax))
    Fail(token.data(), "expected " + PenWidthExpected() + ", found " + Token(token.data()));
  return d;
}

TPenStyle TRecordingParser::ReadPenStyle(od::value& V) {
  // Any name but the first is read as a dash, so a third name in PenStyleNames would need its own
  // case here.
  return ReadName(V, PenStyleNames) == 0 ? TPenStyle::psSolid : TPenStyle::psDash;
}

// Keys left out keep the defaults of TPen. The case numbers follow PenKeys: width, color, style.
TPen TRecordingParser::ReadBorder(od::value& V) {
  od::object object = ExpectObject(V, "a border object with \"width\", \"color\" and \"style\"");
  TPen pen;
  TKeySet keys{PenKeys};
  ForEachField(object, [&](std::string_view key, const char* keyAt, od::value& value) {
    switch (KeyIndex(key, keyAt, keys)) {
      case 0:
        pen.Width = ReadPenWidth(value);
        break;
      case 1:
        pen.Color = ReadColor(value);
        break;
      default:
        pen.Style = ReadPenStyle(value);
    }
  });
  return pen;
}

TLink TRecordingParser::ReadLink(od::value& V) {
  constexpr std::string_view expected = "a link: an http, https or mailto address, or {\"page\": N}";
  const char* at = At(V);
  od::json_type type;
  if (!V.type().get(type) && type == od::json_type::object) {
    od::object object = ExpectObject(V, expected);
    TKeySet keys{PageLinkKeys};
    std::int64_t page = 0;
    ForEachField(object, [&](std::string_view key, const char* keyAt, od::value& value) {
      // Called for its checks alone: it refuses unknown and repeated keys, and with a single key
      // the index says nothing more.
      KeyIndex(key, keyAt, keys);
      page = ReadInteger(value, 1, INT32_MAX, "a page number from 1 to 2147483647");
    });
    // Asks whether the key was seen, which catches an empty object.
    if (!keys.Has(0)) Fail(at, "missing key \"page\": a link to a page is {\"page\": N}, N from 1");
    return TLink::ToPage(static_cast<std::int32_t>(page));
  }
  const std::string_view address = ReadString(V, expected);
  // The address does not pass through Convert, so it needs its own check. FindInvalidUtf8 returns
  // the length when nothing is wrong.
  if (FindInvalidUtf8(address) != address.size())
    Fail(at, "invalid UTF-8 in a text (an escaped lone surrogate)");
  if (std::string problem = TLink::WebAddressProblem(address); !problem.empty()) Fail(at, problem);
  return TLink::Web(std::string(address));
}

void TRecordingParser::ReadPictures(od::value& V, TRecordingHeader& Header) {
  od::object pictures = ExpectObject(V, "an object of named pictures");
  ForEachField(pictures, [&](std::string_view key, const char* keyAt, od::value& value) {
    if (Header.Pictures.contains(key))
      Fail(keyAt, "duplicate picture name " + Quoted(key) + ": each name may appear once");
    TPicture picture = ReadPicture(value);
    Header.Pictures.emplace(std::string(key), std::move(picture));
  });
}

// Reads a picture from a file or from base64, for the header's pictures and for those written
// inside an item. PictureFiles must be set before a picture with "file" is read.
TPicture TRecordingParser::ReadPicture(od::value& V) {
  const char* at = At(V);
  od::object object = ExpectObject(V, "a picture object with \"file\" or \"data\"");
  TKeySet keys{PictureKeys};
  TPicture picture;
  std::string description;
  ForEachField(object, [&](std::string_view key, const char* keyAt, od::value& value) {
    const std::size_t i = KeyIndex(key, keyAt, keys);
    // With "file" at 0 and "data" at 1, 1 - i is the other of the two. KeyIndex has already marked
    // the current one, so whichever comes second is refused, before any file is opened for it.
    if (i < 2 && keys.Has(1 - i)) Fail(keyAt, "a picture object holds \"file\" or \"data\", not both");
    const char* valueAt = At(value);
    try {
      switch (i) {
        case 0: {
          std::string_view name = ReadString(value, "the name of a PNG or JPEG file");
          if (name.empty()) Fail(valueAt, "expected the name of a PNG or JPEG file, found an empty string");
          if (FindInvalidUtf8(name) != name.size())
            Fail(valueAt, "invalid UTF-8 in a text (an escaped lone surrogate)");
          picture = PictureFiles->Load(name);
          break;
        }
        case 1: {
          const std::string_view text = ReadString(value, "the bytes of a PNG or JPEG file in base64");
          picture = TPicture::FromBytes(DecodeBase64(text, valueAt));
          break;
        }
        default:
          // Kept apart until the end, since the description may come before the picture it belongs
          // to.
          Convert(ReadString(value, "a text"), description, valueAt);
      }
    } catch (const EInvalidPicture& e) {
      // The picture's own exception knows nothing of the recording; here it gets the place and
      // path of the value.
      Fail(valueAt, e.what());
    }
  });
  if (!keys.Has(0) && !keys.Has(1))
    Fail(at,
         "missing key \"file\" or \"data\": a picture is {\"file\": \"logo.png\"} or {\"data\": "
         "\"<base64>\"}");
  return description.empty() ? picture : picture.WithDescription(std::move(description));
}

// Tells an object from a name by its type, as ReadRunFont does for fonts, and looks names up in
// the header's pictures.
TPicture TRecordingParser::ReadItemPicture(od::value& V, const TRecordingHeader& Header) {
  constexpr std::string_view expected = "a picture name from \"pictures\" or a picture object";
  const char* at = At(V);
  od::json_type type;
  if (!V.type().get(type) && type == od::json_type::object) return ReadPicture(V);
  const std::string_view name = ReadString(V, expected);
  if (auto found = Header.Pictures.find(name); found != Header.Pictures.end()) return found->second;
  std::string names;
  for (const auto& [n, _] : Header.Pictures) names += (names.empty() ? "" : ", ") + Quoted(n);
  Fail(at, "unknown picture " + Quoted(name) + ": expected " + std::string(expected) +
               (names.empty() ? " (the recording names no pictures)" : " (" + names + ")"));
}

// Strict base64: no white space or line breaks, and padding required. "TWFu" gives the bytes of
// "Man", "TWE=" those of "Ma" and "TQ==" that of "M". An empty text passes and gives no bytes.
std::string TRecordingParser::DecodeBase64(std::string_view Text, const char* At) const {
  static constexpr std::array<signed char, 256> digits = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
      t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
  }();
  std::string bytes;
  bytes.reserve(Text.size() / 4 * 3);
  std::uint32_t bits = 0;
  std::size_t i = 0;
  for (; i < Text.size() && Text[i] != '='; ++i) {
    const int d = digits[static_cast<unsigned char>(Text[i])];
    if (d < 0)
      Fail(At, "bad base64 in \"data\": character " + std::to_string(i + 1) + " is " +
                   Quoted(Text.substr(i, 1)) + ", none of A-Z, a-z, 0-9, + and /");
    bits = bits << 6 | static_cast<std::uint32_t>(d);
    // Four characters of six bits make three bytes. bits starts again at 0, so after the loop it
    // holds just the characters of an unfinished group.
    if (i % 4 == 3) {
      bytes += static_cast<char>(bits >> 16);
      bytes += static_cast<char>(bits >> 8 & 0xFF);
      bytes += static_cast<char>(bits & 0xFF);
      bits = 0;
    }
  }
  // i stopped at the first =, or at the end, so this counts the padding and whatever follows it;
  // the test below refuses anything there but one or two =.
  const std::size_t padding = Text.size() - i;
  if (Text.size() % 4 != 0 || padding > 2 || i % 4 == 1 ||
      Text.substr(i).find_first_not_of('=') != std::string_view::npos)
    Fail(At, "bad base64 in \"data\": it must be groups of four characters, the last padded with \"=\"");
  // Two characters hold 12 bits, of which the upper 8 are the byte: for "TQ==" 19 and 16 make
  // 1232, and 1232 >> 4 is 77, an M. Three characters hold 18 bits and give two bytes, with 2 bits
  // left over.
  if (i % 4 == 2) bytes += static_cast<char>(bits >> 4);
  if (i % 4 == 3) {
    bytes += static_cast<char>(bits >> 10);
    bytes += static_cast<char>(bits >> 2 & 0xFF);
  }
  return bytes;
}

TPicture TPictureFiles::Load(std::string_view Name) {
  // Normalised so that "logo.png" and "./logo.png" share one entry in Read.
  const std::string path = (Folder / std::filesystem::path(std::string(Name))).lexically_normal().string();
  // Held while the file is read too, so threads that want the same picture at once read it a
  // single time. If the read throws, nothing is stored and a later call tries again.
  std::lock_guard<std::mutex> guard(Lock);
  if (auto found = Read.find(path); found != Read.end()) return found->second;
  TPicture picture = TPicture::FromFile(path);
  Read.emplace(path, picture);
  return picture;
}

// Call it once the root object has been read to its end. The parser then has a current location
// only if something is left, so success here is the fault.
void TRecordingParser::ExpectEnd() {
  const char* where = nullptr;
  if (!Document->current_location().get(where))
    Fail(where, std::string("unexpected text after the object: expected the end of the ") +
                    (OneLine ? "line (one object a line)" : "recording"));
}

// The type is checked before the value is taken, because simdjson does not hand out a document
// that is a lone number or string as a value. An empty text fails at the first step, with
// FailJson's own message.
od::value TRecordingParser::Root() {
  od::json_type type;
  if (error_code e = Document->type().get(type)) FailJson(e, FirstToken(Text));
  if (type != od::json_type::object)
    Fail(FirstToken(Text), "expected a recording object, found " + std::string(TypeName(type)));
  od::value root;
  if (error_code e = Document->get_value().get(root)) FailJson(e, nullptr);
  return root;
}

// Returns false if there is no "pages" key; otherwise Next and End walk the array, and the caller
// must finish with them before it moves the document in another way. The rewind also lets the
// parser reuse its string buffer, so views from the first pass must not be used after this call.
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
    // simdjson skips the value of a field that is not read, so the header's values cost no second
    // conversion here.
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
