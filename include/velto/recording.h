// A report recording: the paper, the fonts, the pictures, the options and the pages of text runs,
// lines, boxes and pictures that the engine draws, as the recording reader hands them to the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <velto/graphics.h>
#include <velto/picture.h>
#include <velto/text_encoding.h>

namespace velto {

enum class TRecordingItemKind : std::uint8_t { Text, Line, Box, Picture };

// What a line, box or picture of a recording holds besides its first corner. Lengths are tenths
// of a millimetre.
struct TRecordingDrawing {
  double X2 = 0, Y2 = 0;          // a line's other end
  double Width = 0, Height = 0;   // a box's or a picture's size
  TPen Pen;                       // a line's pen, a box's border (Width 0: none)
  TColor Fill = clNone;           // a box's fill
  TPicture Picture;
};

// One item of a page as the engine draws it: a text run, or a line, box or picture.
struct TRecordingRun {
  TRecordingItemKind Kind = TRecordingItemKind::Text;
  double X = 0;                 // anchor, tenths of a millimetre from the paper's left edge; a
                                // line's first end, a box's or a picture's left edge
  double Y = 0;                 // top, tenths of a millimetre from the paper's top edge
  std::string Text;             // in the encoding the reader was asked for
  const TFont* Font = nullptr;  // owned by the header or by the page; alive until the page is cleared
  TColor Background = clWhite;
  TAlignment Alignment = taLeftJustify;
  const TLink* Link = nullptr;                // a text run's link, or null; owned by the page
  const TRecordingDrawing* Drawing = nullptr;  // set for every other kind; owned by the page
};

// Orders fonts by every property, so that equal fonts are found as one.
struct TFontOrder {
  bool operator()(const TFont& A, const TFont& B) const;
};

// One page of a recording: its runs and the fonts given inline with them. A page with no runs is a
// page without text.
struct TRecordingPage {
  std::vector<TRecordingRun> Runs;
  // One object per distinct inline font. Set nodes never move (not even when pages are swapped), so
  // runs point at them until the page is cleared.
  std::set<TFont, TFontOrder> InlineFonts;
  // What the runs' Link and Drawing point at. List elements never move, not even when pages are
  // swapped or moved; and a list moves without throwing, so that a vector of pages grows by moving
  // them (a copy would leave the runs pointing into the page it was made from).
  std::list<TLink> Links;
  std::list<TRecordingDrawing> Drawings;

  // The page's one font object equal to Font.
  const TFont* InternFont(const TFont& Font) { return &*InlineFonts.insert(Font).first; }
  // Releases the runs and the inline fonts.
  void Clear() {
    Runs.clear();
    InlineFonts.clear();
    Links.clear();
    Drawings.clear();
  }
};
static_assert(std::is_nothrow_move_constructible_v<TRecordingPage>);


// One option of a recording, as written there: the format and field names as the recording spells
// them, and the value in the reader's encoding (true and false, and whole numbers, as text).
struct TRecordingOption {
  std::string Format;
  std::string Field;
  std::string Value;
  friend bool operator==(const TRecordingOption&, const TRecordingOption&) = default;
};

// What a recording's options may name and hold, given by the reader's caller (who knows the
// formats). Names compare without regard to letter case.
struct TOptionRules {
  std::vector<std::string> Keys;                   // every option as "<format>.<field>", formats in order
  std::vector<std::string> FormatsWithoutOptions;  // these take an empty object
  // Raises an Exception whose message says what is wrong when Value is no value of Key.
  std::function<void(std::string_view Key, std::string_view Value)> CheckValue;
};

// What a recording says before its pages.
struct TRecordingHeader {
  std::int32_t PaperWidth = 2100;  // tenths of a millimetre; A4 by default
  std::int32_t PaperHeight = 2970;
  // The named fonts. Map nodes never move, so runs point at them while the header lives.
  std::map<std::string, TFont, std::less<>> Fonts;
  // The named pictures, which pages draw by name.
  std::map<std::string, TPicture, std::less<>> Pictures;
  // The font of runs that name none: Arial 10, black, no style.
  TFont DefaultFont;
  // The options, in the recording's order.
  std::vector<TRecordingOption> Options;
};

// A recording read front to back: the header first, then the pages one at a time, so that a long
// recording never has to be held whole.
class TRecordingSource {
 public:
  virtual ~TRecordingSource() = default;

  // The header; available as soon as the source exists.
  virtual const TRecordingHeader& Header() const = 0;
  // Clears Page, then fills it with the next page; false, with Page left empty, after the last one.
  // A fault in the recording raises an exception naming the place and what was expected.
  virtual bool NextPage(TRecordingPage& Page) = 0;
  // How many characters of the texts read so far Windows-1252 could not hold; each became "?"
  // (always 0 for a reader that hands texts on in UTF-8).
  virtual std::int64_t ReplacedCharacters() const = 0;
};

// Converts UTF-8 text to the engine's encoding, appending to Out. For Windows-1252 a character that
// it cannot hold becomes "?" and is counted in Replaced; UTF-8 is appended as it is. Returns false,
// at the first bad byte, when Utf8 is not valid UTF-8 (an overlong form, a surrogate, a code point
// beyond U+10FFFF or a broken sequence).
bool Utf8ToEngineText(std::string_view Utf8, std::string& Out, std::int64_t& Replaced,
                      TTextEncoding Encoding = TextEncoding());

// The offset of the first byte that breaks UTF-8 in Text, or Text.size() when it is valid.
std::size_t FindInvalidUtf8(std::string_view Text);

}  // namespace velto
