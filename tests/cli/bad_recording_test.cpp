// Every fault a recording can hold, read in-process as the command reads it (its option rules
// included): each row a recording and the one message it must raise, naming the file, the place
// and what was expected. The command's own tests keep a few of these for its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;
using test::WriteFile;

// Builds Depth opening characters, then Inside, then Depth closing ones: Nested('[', ']', 2, "1")
// is "[[1]]". The table asks for 100,000 levels and expects the fault at the outermost level where
// the recording wanted something else. With "pages" as the value's key, the first bracket at
// column 11 is the pages array itself, so the fault is the second one, ":1:12", as pages[0]. A
// reader that went down all levels before checking the type could run out of stack instead of
// raising that message.
std::string Nested(char Open, char Close, int Depth, const std::string& Inside = {}) {
  // The parentheses pick the constructor that takes a count and a character; braces would be taken
  // as a list of characters. Depth must not be negative, since it is converted to an unsigned
  // count and would become a huge length.
  return std::string(Depth, Open) + Inside + std::string(Depth, Close);
}

// The object counterpart of Nested: every level needs a key before its value, so one repeated
// character is not enough. NestedObjects(2) is {"a": {"a": 1}}, and a depth of 0 gives the bare
// number 1. The key "a" matters to the table: placed where a font object belongs, it is the
// unknown key the reader must stop at, so the expected path ends in "fonts.f.a" and the place is
// the first "a", column 18, not one of the deeper ones.
std::string NestedObjects(int Depth) {
  std::string s;
  // Each turn adds six characters and opens exactly one brace, so the closing run below must use
  // the same Depth for the text to be valid JSON. At 100,000 levels the finished text has 700,001
  // characters.
  for (int i = 0; i < Depth; ++i) s += "{\"a\": ";
  // The innermost value is a number, so the text is well formed and nesting is the only unusual
  // thing about it; the fault raised must then come from the unknown key and not from broken JSON.
  return s + "1" + std::string(Depth, '}');
}

// One row of the table. It is an aggregate filled by position, so the rows depend on the order of
// these four fields: a new field belongs at the end, or every row has to change. The test joins
// the parts as file, Place, ": " and Expect, so Expect must not begin with the separator and Place
// must bring its own leading colon.
struct TBadInput {
  // The name also decides how the text is read: one ending in ".jsonl" is read as a stream, one
  // ending in ".json" as a document, and "-" as a stream from memory. The same name can serve many
  // rows because every read gets a temporary folder of its own.
  std::string Name;                 // the file; "-" is standard input; "dir.*" a folder
  // An empty text and no text are different cases: "" writes a file of no bytes and expects a
  // message about an empty recording, while std::nullopt writes nothing and expects the open to
  // fail. The mark is taken out before the text is read, so the reader never sees it and columns
  // count as if it were not there.
  std::optional<std::string> Text;  // its content, the fault's place marked with ¦; none: no such file
  // When this is set it wins over a mark in the text. When it is empty and the text has no mark
  // either, the message must have no place at all, as for a missing file, a folder or an empty
  // recording, and the file name is followed directly by ": ".
  std::string Place;                // ":line:column", for a text built by code that cannot hold ¦
  // It begins with the path inside the recording when there is one, such as "pages[0].runs[0].x",
  // and is compared as a prefix. Some rows therefore stop early where a neighbouring row already
  // spells out the full wording; a longer text here makes the row stricter.
  std::string Expect;               // the start of the message after the file and the place
};

// clang-format off
std::vector<TBadInput> BadInputs() {
  using namespace std::string_literals;
  // A complete, valid run of 29 characters, for rows whose fault must come after good content. In
  // the document cut after "height": 297, the run ends at column 50 and the number at 78, so the
  // place is 79, one past the last character. In a stream the same run sits in a page lacking only
  // its closing brace, and there the place is the start of that line, ":2:1".
  const std::string run = R"({"x": 1, "y": 2, "text": "a"})";
  // Shared by the rows for both byte orders in each form. Their texts contain zero bytes, so they
  // are written with the s suffix; as plain literals they would be cut at the first zero. The
  // little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has
  // to be tested first, and the rows hold the reader to that: FF FE alone must be called UTF-16,
  // FF FE 00 00 UTF-32.
  const std::string utf16 = "the recording is UTF-16 (it starts with a UTF-16 byte-order mark); it must be UTF-8";
  // A whole PNG file of one pixel.
  const std::string dot = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4z8DQAAAEgQGA8wvcoAAAAABJRU5ErkJggg==";
  return {
      // malformed JSON
      {"t.json", R"({"pages": [{"runs": [{"x": 1 ¦"y": 2, "text": "a"}]}]})", "", "pages[0].runs[0]: malformed JSON"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}¦)", "", "malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"(¦[])", "", "expected a recording object, found an array"},
      {"t.json", "{\"pages\": [{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": ¦\"abc}]},\n  {\"runs\": []}]}", "", "malformed JSON: a string is not closed"},
      {"t.json", R"({} ¦{})", "", "unexpected text after the object: expected the end of the recording"},
      // wrong types
      {"t.json", R"({"pages": [{"runs": [{"x": ¦"1", "y": 2, "text": "a"}]}]})", "", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found a string"},
      {"t.json", R"({"pages": ¦{}})", "", "pages: expected an array of pages, found an object"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "font": ¦12}]}]})", "", "pages[0].runs[0].font: expected a font name from \"fonts\" or a font object, found a number"},
      {"t.json", R"({"fonts": {"f": {"size": ¦10.5}}})", "", "fonts.f.size: expected a font size from 1 to 1000 points, found 10.5"},
      // unknown keys, missing keys, duplicate keys
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", ¦"colour": 1}]}]})", "", "pages[0].runs[0].colour: unknown key \"colour\": expected \"x\", \"y\", \"text\", \"font\", \"background\", \"align\", \"link\" or \"kind\""},
      {"t.json", R"({"pages": [], ¦"version": 1})", "", "version: unknown key \"version\": expected \"paper\", \"fonts\", \"pictures\", \"options\" or \"pages\""},
      {"t.json", R"({"pages": [{"runs": [¦{"x": 1, "y": 2}]}]})", "", "pages[0].runs[0]: missing key \"text\": every run needs \"x\", \"y\" and \"text\""},
      {"t.json", R"({"pages": [{}, {"runs": [{"x": 1, "y": 1, "text": "a"}, ¦{"text": "b", "x": 1}]}]})", "", "pages[1].runs[1]: missing key \"y\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, ¦"x": 2, "y": 2, "text": "a"}]}]})", "", "pages[0].runs[0].x: duplicate key \"x\": each key may appear once"},
      {"t.json", R"({"paper": {}, ¦"paper": {}})", "", "paper: duplicate key \"paper\""},
      {"t.json", R"({"fonts": {"f": {}, ¦"f": {}}})", "", "fonts.f: duplicate font name \"f\""},
      // values out of range
      {"t.json", R"({"pages": [{"runs": [{"x": -21474793, "y": ¦21474794, "text": "a"}]}]})", "", "pages[0].runs[0].y: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found 21474794"},
      {"t.json", R"({"pages": [{"runs": [{"x": ¦1e300, "y": 0, "text": "a"}]}]})", "", "pages[0].runs[0].x: expected a coordinate from"},
      {"t.json", R"({"paper": {"width": ¦21474794}})", "", "paper.width: expected a paper size from 1 to 21474793 tenths of a millimetre, found 21474794"},
      {"t.json", R"({"paper": {"width": 2100, "height": ¦0}})", "", "paper.height: expected a paper size from 1 to 21474793"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "font": {"size": ¦0}}]}]})", "", "pages[0].runs[0].font.size: expected a font size from 1 to 1000 points, found 0"},
      {"t.json", R"({"fonts": {"big": {"size": ¦1001}}})", "", "fonts.big.size: expected a font size from 1 to 1000 points, found 1001"},
      {"t.json", R"({"pages": [{"runs": [{"x": ¦NaN, "y": 2, "text": "a"}]}]})", "", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found NaN: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": ¦-Infinity, "text": "a"}]}]})", "", "pages[0].runs[0].y: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found -Infinity: JSON has no NaN or Infinity"},
      // fonts, alignment, colours
      {"t.json", R"({"fonts": {"body": {"name": ¦""}}})", "", "fonts.body.name: expected a font name, found an empty string"},
      {"t.json", R"({"fonts": {"f": {"style": ["bold", ¦"heavy"]}}})", "", "fonts.f.style[1]: expected \"bold\", \"italic\", \"underline\" or \"strikeout\", found \"heavy\""},
      {"t.json", R"({"fonts": {"f": {"style": ["Bold", ¦"Heavy"]}}})", "", "fonts.f.style[1]: expected \"bold\", \"italic\", \"underline\" or \"strikeout\", found \"Heavy\""},
      {"t.json", R"({"fonts": {"f": {}}, "pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "font": ¦"nope"}]}]})", "", "pages[0].runs[0].font: unknown font \"nope\": expected a font name from \"fonts\" or a font object (\"f\")"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "align": ¦"middle"}]}]})", "", "pages[0].runs[0].align: expected \"left\", \"right\" or \"center\", found \"middle\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "align": ¦"Middle"}]}]})", "", "pages[0].runs[0].align: expected \"left\", \"right\" or \"center\", found \"Middle\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "align": ¦"LEFTS"}]}]})", "", "pages[0].runs[0].align: expected \"left\", \"right\" or \"center\", found \"LEFTS\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "background": ¦"#12345G"}]}]})", "", "pages[0].runs[0].background: expected a colour \"#RRGGBB\" or a TColor number (0 to 16777215, or a system colour 2147483648 to 2147483678), found \"#12345G\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "background": ¦16777216}]}]})", "", "pages[0].runs[0].background: expected a colour"},
      {"t.json", R"({"fonts": {"f": {"color": ¦2147483679}}})", "", "fonts.f.color: expected a colour"},
      // text
      {"t.json", "{\"pages\": [{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"caf\xC3\xA9 \xC2\xA6\xFF\"}]}]}", "", "invalid UTF-8: a recording's text must be UTF-8"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": ¦["a"]}]}]})", "", "pages[0].runs[0].text: expected a text, found an array"},
      // options
      {"t.json", R"({"options": {"html": {¦"colour": "red"}}})", "", "options.html.colour: unknown option \"html.colour\": the options of html are prevlinktext, nextlinktext, usefilename, title"},
      {"t.json", R"({"options": {¦"docx": {}}})", "", "options.docx: unknown format \"docx\" in options"},
      {"t.json", R"({"options": {"rtf": {¦"title": "x"}}})", "", "options.rtf.title: format \"rtf\" has no options"},
      {"t.json", R"({"options": {"html": {"title": "a"}, ¦"HTML": {"usefilename": true}}})", "", "options.HTML: duplicate format \"HTML\""},
      {"t.json", R"({"options": {"html": {"usefilename": ¦"maybe"}}})", "", "options.html.usefilename: bad value \"maybe\" for option html.usefilename: expected true or false"},
      {"t.json", R"({"options": {"bmp": {"pixelformat": ¦7}}})", "", "options.bmp.pixelformat: bad value \"7\" for option bmp.pixelformat"},
      // files
      {"t.json", "", "", "the recording is empty: expected a recording object"},
      {"missing.json", std::nullopt, "", "cannot open the recording: no such file"},
      {"dir.json", "", "", "cannot read the recording: it is a directory, expected a .json or .jsonl file"},
      // the stream form
      {"t.jsonl", "{}\n{\"runs\": []}\n¦{\"runs\": [{\"x\": 1", "", "pages[1]: the stream is truncated: its last line ends before the object on it is complete"},
      {"-", "{}\n{\"runs\": []}\n¦{\"runs\": [{\"x\": 1", "", "pages[1]: the stream is truncated"},
      {"t.jsonl", "\n\n", "", "the stream is empty: expected the header object on its first line"},
      {"t.jsonl", "{¦\"pages\": []}\n", "", "pages: a stream's header has no \"pages\": its pages follow, one page object a line"},
      {"t.jsonl", "{}\n\n{\"runs\": []}\n\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": ¦3}]}\n", "", "pages[1].runs[0].text: expected a text, found a number"},
      {"t.jsonl", "{}\n¦{\"runs\": [\n]}\n", "", "pages[0]: this line is not a complete JSON object: each line of a stream holds one whole object"},
      {"t.jsonl", "{}\n{\"runs\": []} ¦{}\n", "", "pages[0]: unexpected text after the object: expected the end of the line"},
      {"t.jsonl", "{\"fonts\": {\"f\": {\"size\": ¦-1}}}\n", "", "fonts.f.size: expected a font size from 1 to 1000 points, found -1"},

      // lines, boxes, pictures and links: each key and its faults
      {"t.json", R"({"pages": [{"runs": [{"kind": ¦"circle"}]}]})", "", "pages[0].runs[0].kind: expected \"text\", \"line\", \"box\", \"picture\" or \"outline\", found \"circle\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": ¦"Circle"}]}]})", "", "pages[0].runs[0].kind: expected \"text\", \"line\", \"box\", \"picture\" or \"outline\", found \"Circle\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", ¦"kind": "box"}]}]})", "", "pages[0].runs[0].kind: duplicate key \"kind\""},
      {"t.json", R"({"pages": [{"runs": [¦{"kind": "line", "x1": 1, "y1": 2, "x2": 3}]}]})", "", "pages[0].runs[0]: missing key \"y2\": every line needs \"x1\", \"y1\", \"x2\" and \"y2\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", ¦"x": 1, "y1": 2, "x2": 3, "y2": 4}]}]})", "", "pages[0].runs[0].x: unknown key \"x\": expected \"kind\", \"x1\", \"y1\", \"x2\", \"y2\", \"width\", \"color\" or \"style\" for a line"},
      {"t.json", R"({"pages": [{"runs": [{"x1": 1, "text": "a", "kind": ¦"line"}]}]})", "", "pages[0].runs[0].kind: unknown key \"text\" before it: expected \"kind\", \"x1\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", ¦"fill": "#000000"}]}]})", "", "pages[0].runs[0].fill: unknown key \"fill\": expected \"x\", \"y\", \"text\", \"font\", \"background\", \"align\", \"link\" or \"kind\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "width": ¦-1}]}]})", "", "pages[0].runs[0].width: expected a pen width from 0 to 21474793 tenths of a millimetre, found -1"},
      {"t.json", R"({"pages": [{"runs": [{"width": ¦-0.5, "kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4}]}]})", "", "pages[0].runs[0].width: expected a pen width from 0 to 21474793 tenths of a millimetre, found -0.5"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", "x1": 1, "y1": 2, "x2": ¦"3", "y2": 4}]}]})", "", "pages[0].runs[0].x2: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found a string"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "style": ¦"dotted"}]}]})", "", "pages[0].runs[0].style: expected \"solid\" or \"dash\", found \"dotted\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "Line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "style": ¦"DOTTED"}]}]})", "", "pages[0].runs[0].style: expected \"solid\" or \"dash\", found \"DOTTED\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "color": ¦"red"}]}]})", "", "pages[0].runs[0].color: expected a colour \"#RRGGBB\" or a TColor number"},
      {"t.json", R"({"pages": [{"runs": [¦{"kind": "box", "x": 1, "y": 2, "width": 3}]}]})", "", "pages[0].runs[0]: missing key \"height\": every box needs \"x\", \"y\", \"width\" and \"height\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "box", "x": 1, "y": 2, "width": ¦21474794, "height": 4}]}]})", "", "pages[0].runs[0].width: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found 21474794"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, "fill": ¦"#GG0000"}]}]})", "", "pages[0].runs[0].fill: expected a colour"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, "border": ¦2}]}]})", "", "pages[0].runs[0].border: expected a border object with \"width\", \"color\" and \"style\", found a number"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, "border": {"width": ¦-1}}]}]})", "", "pages[0].runs[0].border.width: expected a pen width from 0 to 21474793 tenths of a millimetre, found -1"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, "border": {¦"colour": 1}}]}]})", "", "pages[0].runs[0].border.colour: unknown key \"colour\": expected \"width\", \"color\" or \"style\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, ¦"color": "#000000"}]}]})", "", "pages[0].runs[0].color: unknown key \"color\": expected \"kind\", \"x\", \"y\", \"width\", \"height\", \"fill\" or \"border\" for a box"},
      {"t.json", R"({"pages": [{"runs": [¦{"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4}]}]})", "", "pages[0].runs[0]: missing key \"picture\": every picture needs \"x\", \"y\", \"width\", \"height\" and \"picture\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": ¦"logo"}]}]})", "", "pages[0].runs[0].picture: unknown picture \"logo\": expected a picture name from \"pictures\" or a picture object (the recording names no pictures)"},
      {"t.json", R"({"pictures": {"dot": {"data": ")" + dot + R"("}}, "pages": [{"runs": [{"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": ¦"logo"}]}]})", "", "pages[0].runs[0].picture: unknown picture \"logo\": expected a picture name from \"pictures\" or a picture object (\"dot\")"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": ¦12}]}]})", "", "pages[0].runs[0].picture: expected a picture name from \"pictures\" or a picture object, found a number"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": ¦{}}]}]})", "", "pages[0].runs[0].picture: missing key \"file\" or \"data\": a picture is {\"file\": \"logo.png\"} or {\"data\": \"<base64>\"}"},
      {"t.json", R"({"pictures": {"dot": {"data": ")" + dot + R"(", ¦"file": "dot.png"}}})", "", "pictures.dot.file: a picture object holds \"file\" or \"data\", not both"},
      {"t.json", R"({"pictures": {"dot": {"data": ")" + dot + R"(", ¦"name": "dot"}}})", "", "pictures.dot.name: unknown key \"name\": expected \"file\", \"data\" or \"description\""},
      {"t.json", R"({"pictures": {"dot": {"data": ")" + dot + R"(", "description": ¦1}}})", "", "pictures.dot.description: expected a text, found a number"},
      {"t.json", R"({"pictures": {"dot": {"data": ")" + dot + R"("}, ¦"dot": {"data": ")" + dot + R"("}}})", "", "pictures.dot: duplicate picture name \"dot\": each name may appear once"},
      {"t.json", R"({"pictures": ¦[]})", "", "pictures: expected an object of named pictures, found an array"},
      {"t.json", R"({"pictures": {"a": ¦"logo.png"}})", "", "pictures.a: expected a picture object with \"file\" or \"data\", found a string"},
      {"t.json", R"({"pictures": {"a": {"data": ¦"iVBOR*w0"}}})", "", "pictures.a.data: bad base64 in \"data\": character 6 is \"*\", none of A-Z, a-z, 0-9, + and /"},
      {"t.json", R"({"pictures": {"a": {"data": ¦"iVBOR"}}})", "", "pictures.a.data: bad base64 in \"data\": it must be groups of four characters, the last padded with \"=\""},
      {"t.json", R"({"pictures": {"a": {"data": ¦"iVBORw=="}}})", "", "pictures.a.data: the picture is neither PNG nor JPEG"},
      {"t.json", R"({"pictures": {"a": {"data": ¦"aGVsbG8="}}})", "", "pictures.a.data: the picture is neither PNG nor JPEG (it begins \"hello\")"},
      {"t.json", R"({"pictures": {"a": {"data": ¦""}}})", "", "pictures.a.data: the picture is empty: expected the bytes of a PNG or JPEG file"},
      {"t.json", R"({"pictures": {"a": {"data": ¦"iVBORw0KGgo="}}})", "", "pictures.a.data: the PNG picture is truncated: it ends before its IEND chunk"},
      {"t.json", R"({"pictures": {"a": {"data": ¦"iVBORw0KGgoAAAANSUhEUgAAdTEAAAABCAYAAAD4k7gAAAAAAElFTkSuQmCC"}}})", "", "pictures.a.data: the PNG picture declares 30001 x 1 pixels: at most 30000 a side and 100 megapixels are taken"},
      {"t.json", R"({"pictures": {"a": {"file": ¦"/nonexistent/velto/missing.png"}}})", "", "pictures.a.file: cannot read the picture file \"/nonexistent/velto/missing.png\": No such file or directory"},
      {"t.json", R"({"pictures": {"a": {"file": ¦"/dev/zero"}}})", "", "pictures.a.file: cannot read the picture file \"/dev/zero\": it is not a regular file"},
      {"t.json", R"({"pictures": {"a": {"file": ¦"/"}}})", "", "pictures.a.file: cannot read the picture file \"/\": it is a folder"},
      {"t.json", R"({"pictures": {"a": {"file": ¦""}}})", "", "pictures.a.file: expected the name of a PNG or JPEG file, found an empty string"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": ¦"javascript:void"}]}]})", "", "pages[0].runs[0].link: a link leads to an http, https or mailto address, not a \"javascript:\" one"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": ¦"file:///etc/passwd"}]}]})", "", "pages[0].runs[0].link: a link leads to an http, https or mailto address, not a \"file:\" one"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": ¦"data:text/html,x"}]}]})", "", "pages[0].runs[0].link: a link leads to an http, https or mailto address, not a \"data:\" one"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": ¦"https:"}]}]})", "", "pages[0].runs[0].link: the link \"https:\" has no address after its scheme"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": ¦3}]}]})", "", "pages[0].runs[0].link: expected a link: an http, https or mailto address, or {\"page\": N}, found a number"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": {"page": ¦0}}]}]})", "", "pages[0].runs[0].link.page: expected a page number from 1 to 2147483647, found 0"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": {"page": ¦2.5}}]}]})", "", "pages[0].runs[0].link.page: expected a page number from 1 to 2147483647, found 2.5"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": {¦"url": "x"}}]}]})", "", "pages[0].runs[0].link.url: unknown key \"url\": expected \"page\""},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": ¦{}}]}]})", "", "pages[0].runs[0].link: missing key \"page\": a link to a page is {\"page\": N}, N from 1"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, ¦"link": "https://a.example"}]}]})", "", "pages[0].runs[0].link: unknown key \"link\": expected \"kind\", \"x1\""},
      // outline entries
      {"t.json", R"({"pages": [{"runs": [¦{"kind": "outline", "level": 2, "y": 5}]}]})", "", "pages[0].runs[0]: missing key \"title\": every outline entry needs \"title\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": ¦""}]}]})", "", "pages[0].runs[0].title: expected a title that is not empty, found \"\""},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": ¦7}]}]})", "", "pages[0].runs[0].title: expected a title, found a number"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": "a", "level": ¦0}]}]})", "", "pages[0].runs[0].level: expected an outline level: a whole number from 1 (the top level), found 0"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": "a", "level": ¦1.5}]}]})", "", "pages[0].runs[0].level: expected an outline level: a whole number from 1 (the top level), found 1.5"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": "a", "level": ¦2147483648}]}]})", "", "pages[0].runs[0].level: expected an outline level"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": "a", "y": ¦"top"}]}]})", "", "pages[0].runs[0].y: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found a string"},
      {"t.json", R"({"pages": [{"runs": [{"kind": "outline", "title": "a", ¦"x": 1}]}]})", "", "pages[0].runs[0].x: unknown key \"x\": expected \"kind\", \"title\", \"level\" or \"y\" for an outline entry"},
      {"t.json", R"({"pages": [{"runs": [{"title": "a", "x": 1, "kind": ¦"outline"}]}]})", "", "pages[0].runs[0].kind: unknown key \"x\" before it: expected \"kind\", \"title\", \"level\" or \"y\" for an outline entry"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", ¦"title": "b"}]}]})", "", "pages[0].runs[0].title: unknown key \"title\": expected \"x\", \"y\", \"text\", \"font\", \"background\", \"align\", \"link\" or \"kind\""},
      {"t.jsonl", "{}\n{\"runs\": [{\"kind\": \"outline\", \"title\": \"a\", \"level\": ¦-1}]}\n", "", "pages[0].runs[0].level: expected an outline level"},
      {"t.jsonl", "{\"pictures\": {\"a\": {\"data\": ¦\"iVBOR\"}}}\n", "", "pictures.a.data: bad base64 in \"data\""},
      {"t.jsonl", "{}\n{\"runs\": []}\n{\"runs\": [¦{\"kind\": \"box\", \"x\": 1, \"y\": 2}]}\n", "", "pages[1].runs[0]: missing key \"width\": every box needs"},
      {"-", "{}\n{\"runs\": [{\"kind\": \"picture\", \"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4, \"picture\": {\"data\": ¦\"aGVsbG8=\"}}]}\n", "", "pages[0].runs[0].picture.data: the picture is neither PNG nor JPEG"},

      // empty and unreadable inputs, in the stream form (the document form is covered elsewhere)
      {"t.jsonl", "", "", "the stream is empty: expected the header object on its first line"},
      {"-", "", "", "the stream is empty"},
      {"dir.jsonl", "", "", "cannot read the recording: it is a directory, expected a .json or .jsonl file"},
      {"t.json", "   \n\t\n", "", "the recording is empty"},
      // NaN and infinities as JSON5, Python and JavaScript write them, wherever a number goes
      {"t.json", R"({"paper": {"width": Infinity}})", ":1:21", "paper.width: expected a paper size from 1 to 21474793 tenths of a millimetre, found Infinity: JSON has no NaN or Infinity"},
      {"t.json", R"({"paper": {"width": 2100, "height": 1e999}})", ":1:37", "paper.height: expected a paper size from 1 to 21474793 tenths of a millimetre, found 1e999"},
      {"t.json", R"({"fonts": {"f": {"size": NaN}}})", ":1:26", "fonts.f.size: expected a font size from 1 to 1000 points, found NaN: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": +Infinity, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found +Infinity: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": -NaN, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found -NaN: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 1e400, "text": "a"}]}]})", ":1:36", "pages[0].runs[0].y: expected a coordinate from"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "background": NaN}]}]})", ":1:66", "pages[0].runs[0].background: expected a colour \"#RRGGBB\" or a TColor number"},
      {"t.json", R"({"options": {"html": {"usefilename": Infinity}}})", ":1:38", "options.html.usefilename: expected a text, true or false, or a whole number, found Infinity: JSON has no NaN or Infinity"},
      {"t.jsonl", "{}\n" R"({"runs": [{"x": Infinity, "y": 1, "text": "a"}]})" "\n", ":2:17", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found Infinity: JSON has no NaN or Infinity"},
      // the lower-case spellings are no JSON word at all (the parser takes "n" for null)
      {"t.json", R"({"pages": [{"runs": [{"x": nan, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: malformed JSON: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found nan"},
      {"t.json", R"({"pages": [{"runs": [{"x": inf, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: malformed JSON: expected a coordinate"},
      // duplicate keys at every level (the top level and a run's keys are covered elsewhere)
      {"t.json", R"({"pages": [{"runs": [], "runs": []}]})", ":1:25", "pages[0].runs: duplicate key \"runs\": each key may appear once"},
      {"t.json", R"({"fonts": {"f": {"size": 10, "size": 11}}})", ":1:30", "fonts.f.size: duplicate key \"size\": each key may appear once"},
      {"t.json", R"({"paper": {"width": 1, "height": 2, "width": 3}})", ":1:37", "paper.width: duplicate key \"width\""},
      {"t.json", R"({"options": {"html": {"title": "a", "Title": "b"}}})", ":1:37", "options.html.Title: duplicate option \"html.Title\": each option may appear once"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "text": "b"}]}]})", ":1:52", "pages[0].runs[0].text: duplicate key \"text\""},
      {"t.jsonl", R"({"paper": {"width": 1}, "paper": {}})" "\n", ":1:25", "paper: duplicate key \"paper\""},
      // deep nesting: 100,000 arrays or objects, where the recording has a value of its own
      {"t.json", Nested('[', ']', 100000), ":1:1", "expected a recording object, found an array"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": )" + Nested('[', ']', 100000) + "}]}]}", ":1:47", "pages[0].runs[0].text: expected a text, found an array"},
      {"t.json", R"({"pages": )" + Nested('[', ']', 100000) + "}", ":1:12", "pages[0]: expected a page object with \"runs\", found an array"},
      {"t.json", R"({"fonts": {"f": )" + NestedObjects(100000) + "}}", ":1:18", "fonts.f.a: unknown key \"a\": expected \"name\", \"size\", \"style\" or \"color\""},
      {"t.jsonl", "{}\n{\"runs\": " + Nested('[', ']', 100000) + "}\n", ":2:11", "pages[0].runs[0]: expected a run object with \"x\", \"y\" and \"text\", found an array"},
      {"t.jsonl", Nested('[', ']', 100000) + "\n", ":1:1", "expected a header object"},
      // truncated documents: cut inside a number, a string, an escape or a UTF-8 sequence
      {"t.json", R"({"paper": {"width": 21)", ":1:23", "paper.width: malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"({"pages": [{"runs": [)" + run + R"(]}], "paper": {"height": 297)", ":1:79", "paper.height: malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2)", ":1:37", "malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "\u12)", ":1:47", "malformed JSON: a string is not closed"},
      {"t.json", "{\"pages\": [{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"caf\xC3", ":1:47", "malformed JSON: a string is not closed"},
      // truncated streams: in the header, in the first page, after whole pages
      {"t.jsonl", R"({"paper": )", ":1:1", "the stream is truncated: its last line ends before the object on it is complete"},
      {"t.jsonl", "{}\n{\"runs\": [" + run + "]", ":2:1", "pages[0]: the stream is truncated"},
      {"-", "{}\n{\"runs\": [" + run + "]}\n{\"runs\": []}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"caf\xC3", ":4:1", "pages[2]: the stream is truncated"},
      // another encoding than UTF-8, named by its byte-order mark: little- and big-endian, in every form
      {"t.json", "\xFF\xFE{\0}\0"s, "", utf16},
      {"t.json", "\xFE\xFF\0{\0}"s, "", utf16},
      {"t.json", "\xFF\xFE"s, "", utf16},
      {"t.jsonl", "\xFF\xFE{\0}\0\n\0"s, "", utf16},
      {"-", "\xFE\xFF\0{\0}\0\n"s, "", utf16},
      {"t.json", "\xFF\xFE\0\0{\0\0\0}\0\0\0"s, "", "the recording is UTF-32 (it starts with a UTF-32 byte-order mark); it must be UTF-8"},
      {"t.jsonl", "\0\0\xFE\xFF\0\0\0{\0\0\0}\0\0\0\n"s, "", "the recording is UTF-32"},
  };
}
// clang-format on

// Reads the whole recording with Threads; the message of the fault it raises, or "" when it reads
// cleanly.
std::string ReadFault(const TBadInput& Case, const TTempDir& Dir, std::string& Place, std::string& File,
                      unsigned Threads) {
  // Declared outside the try block, and so before the source that is given its address, which
  // means the rules are still there when the source is destroyed.
  const TOptionRules rules = RecordingOptionRules();
  // A row without a text is treated as empty here, which gives it no mark and hence no place.
  // Whether a file gets written is decided further down from Case.Text itself, not from this
  // string, so a missing file is not confused with an empty one.
  const auto [text, marked] = test::Unmark(Case.Text.value_or(""));
  // Place and File are results the caller needs even when reading fails, so each is set before the
  // call that can raise. An explicit place comes first, then the mark, then nothing. For the text
  // {} followed by a space, the mark and {}, the mark yields "1:4" and Place becomes ":1:4".
  Place = !Case.Place.empty() ? Case.Place : marked.empty() ? "" : ":" + marked;
  try {
    // Filled by one of the two branches below, so that the loop that draws the pages is written
    // once and treats every kind of input alike.
    std::unique_ptr<TRecordingSource> source;
    // It belongs to the whole try block and not to the branch that uses it, because pages are
    // still drawn from the source after that branch has ended. For rows that name a file it is
    // built but not read.
    std::istringstream in(text);
    if (Case.Name == "-") {
      // Nothing is written to disk for this case. The name is handed to the reader as the one to
      // use in messages, and the caller expects the message to begin with exactly this string.
      File = "standard input";
      // The encoding argument is the same in every open call of these tests, so a difference
      // between two messages cannot come from it. Threads is passed on so that the caller can
      // compare one thread with several.
      source = OpenRecordingStream(in, File, &rules, TTextEncoding::Windows1252, Threads);
    } else {
      // The full path is kept in File because the message must begin with it, not with the short
      // name from the table.
      File = Dir.File(Case.Name);
      // The folder test has to come first: the "dir." rows carry an empty text, so the next branch
      // would otherwise create an ordinary empty file for them. A row with no text takes neither
      // branch, which leaves the path free for the open to fail on.
      if (Case.Name.starts_with("dir."))
        fs::create_directory(File);
      else if (Case.Text)
        WriteFile(File, text);
      // The form is chosen from the file's name, as the table shows: the same empty text must give
      // "the recording is empty" for t.json but "the stream is empty" for t.jsonl.
      source = OpenRecording(File, &rules, TTextEncoding::Windows1252, Threads);
    }
    // One page object is reused for every call, since its content is of no interest here; only a
    // raised fault matters.
    TRecordingPage page;
    // Opening alone is not enough, because a fault may come up only when its page is asked for.
    // The stream that breaks off on its fourth line has a good header and two good pages first,
    // and must still end in ":4:1" and pages[2].
    while (source->NextPage(page)) {
    }
  } catch (const ERecordingError& e) {
    // The text is copied into the returned string before the exception object is gone. Only
    // ERecordingError is turned into a result; any other kind of exception, such as a file system
    // error while the folder is made, leaves the function and fails the test instead of passing
    // for a message.
    return e.what();
  }
  // An empty result means the faulty recording was accepted. It cannot match by accident, since
  // the expected text has at least the file name and ": " in it.
  return "";
}

// The same text read by the other reader of its form, named File: a document's text held whole (as
// one that is not a file is), a stream's read from a C++ stream; none for a case without a text
// or read from standard input.
std::optional<std::string> OtherReaderFault(const TBadInput& Case, const std::string& File,
                                            unsigned Threads) {
  // Standard input is left out because ReadFault has already used the stream reader on it, so
  // there is no second reader to compare. A missing file and a folder have no text that could be
  // read from memory. This check also makes it valid to dereference Case.Text below.
  if (!Case.Text || Case.Name == "-" || Case.Name.starts_with("dir.")) return std::nullopt;
  const TOptionRules rules = RecordingOptionRules();
  // The mark is removed again from the row's own text, so this reader gets the same bytes as the
  // first. Its place is not needed here, because the result is compared with the first reader's
  // whole message, place included.
  const auto [text, marked] = test::Unmark(*Case.Text);
  try {
    // As in ReadFault, the source is set by either branch and then read to its end in one loop.
    std::unique_ptr<TRecordingSource> source;
    std::istringstream in(text);
    // This is the opposite route to the one ReadFault took for the same row: there the text went
    // through a file on disk, here it comes from memory. File is still the path of that file, so
    // that the two messages can be equal from their first character.
    if (Case.Name.ends_with(".jsonl"))
      source = OpenRecordingStream(in, File, &rules, TTextEncoding::Windows1252, Threads);
    else
      source = OpenRecordingDocument(text, File, &rules, TTextEncoding::Windows1252, Threads);
    TRecordingPage page;
    // All pages are drawn here too, or a fault in a later page would be seen by one reader and
    // missed by the other.
    while (source->NextPage(page)) {
    }
  } catch (const ERecordingError& e) {
    return e.what();
  }
  // Distinct from std::nullopt: an empty string says that this reader found no fault, and the
  // caller still compares it, so a fault raised by only one of the two readers fails the test.
  return "";
}

// Each row is read by up to four routes: by file or standard input and, where there is one, by the
// other reader, each with one thread and with eight. The message must start as the table says,
// stay on one line, and be the same on all routes apart from the temporary folder. The checks are
// EXPECT, not ASSERT, so one run lists every row that fails.
TEST(BadRecording, RaisesOneMessageNamingTheFileThePlaceAndWhatWasExpected) {
  for (const TBadInput& c : BadInputs()) {
    // Holds the single-threaded message while the eight-thread turn runs, so it is declared
    // outside the inner loop; being inside the outer one, it starts empty for each row.
    std::string one;
    // The order matters: 1 must come first, because that turn stores the message the other is
    // compared with.
    for (unsigned threads : {1u, 8u}) {  // the pages of a document are parsed on several threads
      // A new folder for each turn, so no file from an earlier row or turn can be found by
      // mistake, above all in the row that needs its file to be missing. It has to live until the
      // end of the turn, as the reads below use paths inside it.
      TTempDir dir;
      std::string place, file;
      // This call also fills place and file, so it must run before the expected text is put
      // together from them.
      const std::string message = ReadFault(c, dir, place, file, threads);
      // For the document with a second object after the first this gives the path, then ":1:4",
      // then ": unexpected text after the object" and so on. With an empty place the path is
      // followed directly by ": ".
      const std::string expected = file + place + ": " + c.Expect;
      // Cut to 120 bytes for the failure output, since some rows are hundreds of thousands of
      // characters long. It is taken from the row as written, so the mark is still visible and
      // shows where the fault was expected.
      const std::string shown = c.Text.value_or("(no file)").substr(0, 120);
      // Only as much of the message as the table gives is compared. A message shorter than that is
      // taken whole, without an error, and then simply differs. Comparing two strings, rather than
      // asking for a prefix, makes a failure print both.
      EXPECT_EQ(message.substr(0, expected.size()), expected)
          << "input: " << shown << ", threads " << threads;
      // Several inputs contain line breaks, and none may get into the message, whatever part of
      // the input it quotes.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      // The whole message, not only its start, is the one of one thread (the folder aside).
      const std::string rest = message.substr(std::min(message.size(), file.size()));
      // The file part has been cut off because the temporary folder need not have the same path in
      // both turns. The cut is limited to the message's own length, as substr throws when it
      // starts past the end; an empty message therefore gives an empty rest.
      if (threads == 1) one = rest;
      // On the first turn this compares the message with itself and holds trivially; it is the
      // eight-thread turn that tests something. It also covers the tail that Expect may leave out,
      // and would show a later page's fault being reported in place of an earlier one's.
      EXPECT_EQ(rest, one) << "input: " << shown;
      // Every reader of the form raises that message.
      if (const auto other = OtherReaderFault(c, file, threads)) {
        // Whole messages are compared, path included, because both readers were given the same
        // name in this turn. The condition above asks only whether there was a second reader, so
        // an empty answer from it still reaches this check and fails against a real message.
        EXPECT_EQ(*other, message) << "input: " << shown << ", threads " << threads;
      }
    }
  }
}

}  // namespace
}  // namespace velto
