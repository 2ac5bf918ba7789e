// Helpers shared by the tests: temporary folders, files, byte comparison, and driving a filter
// through a job the way the engine does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <velto/export_filter.h>
#include <velto/graphics.h>
#include <velto/picture.h>
#include <velto/recording.h>
#include <velto/text_encoding.h>

namespace velto::test {

// A folder of its own for one test, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  const std::filesystem::path& Path() const { return Dir; }
  std::string File(std::string_view Name) const { return (Dir / Name).string(); }
  // Names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path Dir;
};

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, std::string_view Bytes);

// Bytes from hexadecimal text such as "0F 00 0C 00".
std::string Hex(std::string_view Text);
// Bytes as hexadecimal text, for messages.
std::string ToHex(std::string_view Bytes);

// Passes when the two byte strings are equal; otherwise names the first differing offset and shows
// the bytes around it in hex.
::testing::AssertionResult SameBytes(std::string_view Actual, std::string_view Expected);

// One item of a page as the engine draws it: a text run (with a link or none), or a line, box or
// picture (Kind, with the fields of TRecordingDrawing).
struct TRun {
  double X = 0;  // tenths of a millimetre
  double Y = 0;
  std::string Text;
  TFont Font;
  TColor Background = clWhite;
  TAlignment Alignment = taLeftJustify;
  TLink Link;
  TRecordingItemKind Kind = TRecordingItemKind::Text;
  TRecordingDrawing Drawing;
};

// A line from (X1, Y1) to (X2, Y2), a box and a picture, as TRun items; and a run with a link.
TRun MakeLine(double X1, double Y1, double X2, double Y2, TPen Pen = {});
TRun MakeBox(double X, double Y, double Width, double Height, TColor Fill, TPen Border = {0, clBlack});
TRun MakePicture(double X, double Y, double Width, double Height, TPicture Picture);
TRun WithLink(TRun Run, TLink Link);

// The test pictures: tests/data/logo.png (96 x 48, RGBA, a navy disc and an orange bar on a
// transparent ground, the lower bar half transparent) and tests/data/photo.jpg (160 x 120, smooth
// colour gradients), and their paths.
std::string TestDataPath(std::string_view Name);
TPicture LogoPicture();
TPicture PhotoPicture();

using TPage = std::vector<TRun>;

TFont MakeFont(std::string Name, int Size, TFontStyles Style = {}, TColor Color = clBlack);

// The tests' texts and font names are written in Windows-1252, the encoding of the engine's own
// callers: every test program begins with the module in that encoding (the library's own default
// is UTF-8), and a test that hands over UTF-8 says so with TUtf8Texts.
// Takes the module's texts as UTF-8 while it lives.
struct TUtf8Texts {
  TUtf8Texts() { SetTextEncoding(TTextEncoding::Utf8); }
  ~TUtf8Texts() { SetTextEncoding(TTextEncoding::Windows1252); }
  TUtf8Texts(const TUtf8Texts&) = delete;
  TUtf8Texts& operator=(const TUtf8Texts&) = delete;
};

// Pages whose texts and font names are Windows-1252, with them in UTF-8.
std::vector<TPage> InUtf8(std::vector<TPage> Pages);
TRun MakeRun(double X, double Y, std::string Text, TFont Font = {}, TAlignment Alignment = taLeftJustify,
             TColor Background = clWhite);

// The smallest length in micrometres that converts to Pixels, and a host coordinate (tenths of a
// millimetre) that converts to Pixels: for expected bytes in pixels.
std::int32_t MicronsForPixels(int Pixels);
double HostForPixels(int Pixels);

// Drives Filter through one job in the engine's call order: Start with the paper size (tenths of a
// millimetre, A4 by default), each page, Finish. Fonts live until the job ends.
void RunJob(TExportFilter& Filter, const std::vector<TPage>& Pages, std::int32_t PaperWidth = 2100,
            std::int32_t PaperHeight = 2970, bool MarkLastPage = false);

// A run's capture key as the engine's page lists wrote it: Top, then Left (micrometres), each in
// at least eight digits, zero-padded, a negative one after a minus sign. The capture sorts by the
// numbers (TVeltoFilter::SortKey); the tests check that this text orders the same.
std::string CaptureKey(std::int32_t Top, std::int32_t Left);

// Text in single quotes for a shell command line (for the paths of tests, which hold none).
std::string ShellQuote(const std::string& Text);

// A recording with the place of an expected error marked by "¦": the text without the marker, and
// the place as "line:column" (columns count characters), empty when the text has no marker.
struct TMarked {
  std::string Text;
  std::string Place;
};
TMarked Unmark(std::string_view Marked);

// Paths of programs and folders of the build.
std::string BuildDir();
// The path of a program on PATH, or empty.
std::string FindProgram(std::string_view Name);
// Runs a shell command, returning its exit status and standard output.
int RunCommand(const std::string& Command, std::string* Output = nullptr);

// Whether every reader a test runs is installed: a program by its name on PATH (or its absolute
// path), a module of Debian's Python as "python3:MODULE" (imported by /usr/bin/python3). When one
// is missing, the test fails where VELTO_REQUIRE_READERS=1 is set (a full run must use every
// reader) and is skipped otherwise, either way naming every reader missing; the caller then
// returns at once, as VELTO_REQUIRE_READERS does for it.
bool RequireReaders(std::initializer_list<std::string_view> Readers);

}  // namespace velto::test

// Returns from the calling test (or its SetUp) when a reader it runs is missing.
#define VELTO_REQUIRE_READERS(...) \
  if (!::velto::test::RequireReaders({__VA_ARGS__})) return

namespace velto::test {}  // namespace velto::test
