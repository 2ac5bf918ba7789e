// The recording parser: turns the JSON values of a recording into its model, checking every value
// once, where it enters. A failure raises ERecordingError naming the file, the line and column, the
// path inside the recording and what was expected.
#pragma once

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/classlib/units.h"
#include "platform/engine/recording/fast_paths.h"
#include <velto/recording.h>
#include <velto/recording_reader.h>

namespace velto::recording {

using simdjson::error_code;

// A step of the path inside the recording: a key, or an index when Index >= 0.
struct TSegment {
  std::string_view Key;
  std::int64_t Index = -1;
};

struct TItemRules;

// The keys of an object with a fixed set of keys, and which of them were seen.
struct TKeySet {
  std::span<const std::string_view> Keys;
  std::uint32_t Seen = 0;
  const TPlainKeys* Plain = nullptr;  // for matching in the text; only with ForEachKnownField
  // A page's item's: the keys of its kind, which its messages list. Once the kind is known the keys
  // it does not take are marked seen, so that they leave the fast path (and KeyIndex refuses them).
  const TItemRules* Item = nullptr;
  bool Has(std::size_t i) const { return (Seen >> i) & 1; }
};

// The picture files a recording names, each read once however many pages name it. The parsers of
// one reader share it across their threads.
class TPictureFiles {
 public:
  // Folder: what a relative name is relative to (empty: the current folder).
  explicit TPictureFiles(std::filesystem::path Folder) : Folder(std::move(Folder)) {}
  // The picture in the file Name; raises EInvalidPicture saying why there is none.
  TPicture Load(std::string_view Name);

  // The largest picture file read: a picture of the most pixels taken, stored without compression.

 private:
  const std::filesystem::path Folder;
  std::mutex Lock;
  std::map<std::string, TPicture, std::less<>> Read;  // by the path read
};

constexpr std::string_view HeaderKeys[] = {"paper", "fonts", "pictures", "options", "pages"};
constexpr std::string_view PaperKeys[] = {"width", "height"};
constexpr std::string_view FontKeys[] = {"name", "size", "style", "color"};
constexpr std::string_view StyleNames[] = {"bold", "italic", "underline", "strikeout"};
constexpr std::string_view PageKeys[] = {"runs"};
// The keys of a page's item, of every kind: a text run's first, in the order runs are mostly
// written, for the fast path of the text; then those of lines, boxes, pictures and outline entries.
constexpr std::string_view RunKeys[] = {"x",     "y",     "text", "font",   "background", "align", "link",
                                        "kind",  "x1",    "y1",   "x2",     "y2",         "width", "height",
                                        "color", "style", "fill", "border", "picture",    "title", "level"};
enum ERunKey : std::uint8_t {
  rkX,
  rkY,
  rkText,
  rkFont,
  rkBackground,
  rkAlign,
  rkLink,
  rkKind,
  rkX1,
  rkY1,
  rkX2,
  rkY2,
  rkWidth,
  rkHeight,
  rkColor,
  rkStyle,
  rkFill,
  rkBorder,
  rkPicture,
  rkTitle,
  rkLevel
};
// The keys of each kind, as its messages list them.
constexpr std::string_view TextKeys[] = {"x", "y", "text", "font", "background", "align", "link", "kind"};
constexpr std::string_view LineKeys[] = {"kind", "x1", "y1", "x2", "y2", "width", "color", "style"};
constexpr std::string_view BoxKeys[] = {"kind", "x", "y", "width", "height", "fill", "border"};
constexpr std::string_view PictureItemKeys[] = {"kind", "x", "y", "width", "height", "picture"};
constexpr std::string_view OutlineKeys[] = {"kind", "title", "level", "y"};
constexpr std::string_view KindNames[] = {"text", "line", "box", "picture", "outline"};
constexpr std::string_view AlignNames[] = {"left", "right", "center"};
constexpr std::string_view PenKeys[] = {"width", "color", "style"};
constexpr std::string_view PenStyleNames[] = {"solid", "dash"};
constexpr std::string_view PictureKeys[] = {"file", "data", "description"};
constexpr std::string_view PageLinkKeys[] = {"page"};

// What ReadRun keeps of a page's item besides its keys, for the keys of lines, boxes and pictures.
struct TItemState {
  // KeyAt is left as it is: only the keys seen are read.
  TItemState(TRecordingRun& Run, TRecordingPage& Page, const TRecordingHeader& Header, TKeySet& Keys)
      : Run(Run), Page(Page), Header(Header), Keys(Keys) {}
  TRecordingRun& Run;
  TRecordingPage& Page;
  const TRecordingHeader& Header;
  TKeySet& Keys;
  const char* KeyAt[std::size(RunKeys)];  // where each key read by ReadItemKey starts
  std::uint32_t Marked = 0;               // keys marked seen when the kind became known
  TRecordingDrawing* Drawing = nullptr;   // made with the first key of a line, a box or a picture
};

const TPlainKeys PlainFontKeys{FontKeys};
const TPlainKeys PlainPageKeys{PageKeys};
const TPlainKeys PlainRunKeys{RunKeys};

constexpr std::string_view ColorExpected =
    "a colour \"#RRGGBB\" or a TColor number (0 to 16777215, or a system colour 2147483648 to 2147483678)";

// Where a part of a recording lies in it: the line and column of the recording (counted as for
// the whole text) at each offset of the part, for messages about a text that holds only a part of
// the recording.
class TTextPlaces {
 public:
  virtual ~TTextPlaces() = default;
  virtual std::pair<std::int64_t, std::int64_t> PlaceOf(std::size_t Offset) const = 0;
  // Whether the recording as a whole ends with an object or an array left open (which the part
  // alone cannot tell).
  virtual bool WholeEndsOpen() const = 0;
  // Up to Size bytes of the recording from Offset of the part on, for quoting in messages.
  virtual std::string TextAt(std::size_t Offset, std::size_t Size) const = 0;
};

// Turns JSON values into the recording model. Every check of the input happens here, once; a
// failure raises ERecordingError naming the file, the place and the path.
class TRecordingParser {
 public:
  // Rules: what the recording's options may name and hold; null takes every option as written.
  // Encoding: how the texts are handed on (UTF-8 as written, or converted to Windows-1252).
  TRecordingParser(std::string Name, const TOptionRules* Rules,
                   TTextEncoding Encoding = TTextEncoding::Windows1252)
      : Name(std::move(Name)),
        Encoding(Encoding),
        Rules(Rules),
        PictureFiles(std::make_shared<TPictureFiles>(std::filesystem::path(this->Name).parent_path())) {}

  // Picture files are named relative to the folder of the recording's name (the current folder for
  // standard input, or a name without one). Files: the parser's, shared with the other parsers of
  // the same recording, so that a file is read once whatever the thread.
  void SharePictureFiles(std::shared_ptr<TPictureFiles> Files) { PictureFiles = std::move(Files); }
  const std::shared_ptr<TPictureFiles>& SharedPictureFiles() const { return PictureFiles; }

  // The text being read (the whole document, or one line of a stream) and the number of its first
  // line.
  // OneLine: a line of a stream, named by its number even where the parser gives no column.
  void SetText(std::string_view Text, std::int64_t FirstLine, bool OneLine) {
    this->Text = Text;
    this->FirstLine = FirstLine;
    this->OneLine = OneLine;
    Places = nullptr;
    Document = nullptr;
  }
  // A text that holds a part of a document recording: Places locates its offsets in the
  // recording.
  void SetPart(std::string_view Text, const TTextPlaces& Places) {
    SetText(Text, 1, false);
    this->Places = &Places;
  }
  // The document iterating the text, once the parser has accepted it: where it stopped locates
  // errors. It must not be asked before.
  void SetDocument(od::document* Document) { this->Document = Document; }

  [[noreturn]] void FailFile(std::string_view What) const {
    throw ERecordingError(Name + ": " + std::string(What));
  }

  [[noreturn]] void Fail(const char* At, std::string_view What) const;
  // A failure at a line and column of the recording.
  [[noreturn]] void FailAt(std::int64_t Line, std::int64_t Column, std::string_view What) const;

  // A syntax error reported by the JSON parser, at At or where the parser stopped.
  [[noreturn]] void FailJson(error_code Error, const char* At) const;

  // The path to the value being read, as a message names it: pages[3].runs[5].font.size.
  std::string PathText() const;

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

  // The value is taken first and its type asked only when that fails: a value of another type is
  // left where it was, so ExpectType then names what was found.
  od::object ExpectObject(od::value& V, std::string_view Expected);

  od::array ExpectArray(od::value& V, std::string_view Expected);

  // The root object's keys other than "pages"; returns whether it holds "pages", which it skips.
  bool ReadHeader(od::value& Root, TRecordingHeader& Header, bool Document);

  void ReadPage(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header);

  // Fails when anything but white space follows the root value.
  void ExpectEnd();

  // The root value of the document, which must be an object.
  od::value Root();
  // Points Next and End at the pages of the document's "pages" array, reading the document again
  // from its start; false when it has none.
  bool FindPages(od::array_iterator& Next, od::array_iterator& End);

  std::string Name;
  TTextEncoding Encoding;
  std::int64_t Replaced = 0;

 private:
  // The token at At, for messages.
  std::string Token(const char* At) const;

  // A hint for the tokens that JSON lacks but other writers of numbers produce.
  std::string NotANumber(const char* At) const;

  void ExpectType(od::value& V, od::json_type Wanted, std::string_view Expected);

  std::string_view ReadString(od::value& V, std::string_view Expected);

  // Recording text in the encoding asked for.
  void Convert(std::string_view Utf8, std::string& Out, const char* At);

  double ReadNumber(od::value& V, std::string_view Expected);

  std::int64_t ReadInteger(od::value& V, std::int64_t Min, std::int64_t Max, std::string_view Expected);

  // A number that runs to the end of a text left open was cut short with it: the number read is
  // not the one written.
  void FailIfCutShort(const char* At) const;

  // The index of Key in Keys, which must not have been seen before in this object.
  std::size_t KeyIndex(std::string_view Key, const char* KeyAt, TKeySet& Set);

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

  void ReadPaper(od::value& V, TRecordingHeader& Header);

  void ReadFonts(od::value& V, TRecordingHeader& Header);

  TFont ReadFont(od::value& V);

  TFontStyles ReadStyle(od::value& V);

  TColor ReadColor(od::value& V);
  // "#RRGGBB" as a TColor.
  TColor ColorFromHex(std::string_view s, const char* at) const;

  void ReadOptions(od::value& V, TRecordingHeader& Header);

  std::string ReadOptionValue(od::value& V);

  void ReadRun(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header);

  // The keys of lines, boxes, pictures and outline entries, and a text run's link, apart from the text run's
  // own so that reading those stays as short as it was.
  [[gnu::noinline]] void ReadItemKey(std::size_t Key, const char* KeyAt, od::value& V, TItemState& Item);
  // The checks of an item that is no text run with its keys, once its keys are read.
  [[gnu::noinline]] void FinishItem(const char* At, TRecordingRun& Run, TRecordingPage& Page,
                                    const TKeySet& Keys, TItemState& Item);

  double ReadCoordinate(od::value& V);

  static const std::string& CoordinateExpected();

  const TFont* ReadRunFont(od::value& V, TRecordingPage& Page, const TRecordingHeader& Header);

  // The named font, or null. A recording names a handful of fonts and each run names one, so a
  // short list, compared by length first, is searched before the map: cheaper than hashing the
  // name for every run (the README's table of optimisations has the figure).
  const TFont* FindFont(const TRecordingHeader& Header, std::string_view Name);

  TAlignment ReadAlignment(od::value& V);

  // The index of the name in Names, read as a string; a fault lists them.
  std::size_t ReadName(od::value& V, std::span<const std::string_view> Names);

  void ReadPictures(od::value& V, TRecordingHeader& Header);
  // A picture object: {"file": name} or {"data": base64}, and a "description".
  TPicture ReadPicture(od::value& V);
  // An item's "picture": a name from "pictures", or a picture object.
  TPicture ReadItemPicture(od::value& V, const TRecordingHeader& Header);
  // The bytes of base64 text, or a fault at At.
  std::string DecodeBase64(std::string_view Text, const char* At) const;

  TLink ReadLink(od::value& V);
  // A pen's width in tenths of a millimetre, from 0.
  double ReadPenWidth(od::value& V);
  TPenStyle ReadPenStyle(od::value& V);
  TPen ReadBorder(od::value& V);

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

  // Whether the recording ends with an object or an array left open, as a text cut short does.
  bool TextEndsOpen() const;

  std::string_view Text;
  std::int64_t FirstLine = 1;
  const TTextPlaces* Places = nullptr;
  od::document* Document = nullptr;
  bool OneLine = false;
  const TOptionRules* Rules = nullptr;
  std::shared_ptr<TPictureFiles> PictureFiles;
};

}  // namespace velto::recording
