/*
 * Builds pages of text, line, box and picture runs, replays them through an export filter, and
 * helps check what comes out. The Make functions and WithLink return plain TRun values; RunJob
 * turns pages of them into the filter's calls from Start to Finish. SameBytes compares outputs,
 * with Hex and ToHex converting between bytes and readable digits. RequireReaders builds on
 * FindProgram and RunCommand to fail or skip a test whose outside program is absent. An
 * environment registered during static initialization sets the text encoding to Windows-1252
 * before the tests run.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/classlib/codepage.h"
#include "platform/classlib/units.h"

namespace velto::test {

namespace {
struct TEngineTexts : ::testing::Environment {
  void SetUp() override { SetTextEncoding(TTextEncoding::Windows1252); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// only so that its initializer makes the registration before main runs the tests.
[[maybe_unused]] ::testing::Environment* const EngineTexts =
    ::testing::AddGlobalTestEnvironment(new TEngineTexts);
}  // namespace

TTempDir::TTempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    Dir = base / ("velto-test-" + std::to_string(rd()));
    // create_directory returns false when the name is already taken, and the loop then draws
    // another number. Other failures throw, so they cannot make it spin.
    if (std::filesystem::create_directory(Dir)) break;
  }
}

TTempDir::~TTempDir() {
  // The error_code overloads report file system errors here instead of throwing out of the
  // destructor.
  std::error_code ec;
  // Restore write permission where a test took it away, so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(Dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The walk above yields only what lies below Dir, so Dir itself is restored separately. Removing
  // an entry needs write permission on the directory holding it.
  std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ec);
  std::filesystem::remove_all(Dir, ec);
}

// Lists the top level only, subdirectories included by name. The iteration order is unspecified,
// so sorting is what lets a test compare the list.
std::vector<std::string> TTempDir::Files() const {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& Path, std::string_view Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Joins Top and Left, each padded to at least eight digits with any minus sign in front: 1500 and
// -20 give "00001500-00000020". Longer numbers are kept whole.
std::string CaptureKey(std::int32_t Top, std::int32_t Left) {
  std::string key;
  auto put = [&key](std::int32_t v) {
    // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
    std::int64_t w = v;
    if (w < 0) {
      key += '-';
      w = -w;
    }
    const std::string digits = std::to_string(w);
    if (digits.size() < 8) key.append(8 - digits.size(), '0');
    key += digits;
  };
  put(Top);
  put(Left);
  return key;
}

// Characters that are not hex digits are skipped, so spaced output from ToHex reads back. Letters
// a to f always count as digits, and a last unpaired digit is dropped: "4A 6" gives the single
// byte 4A.
std::string Hex(std::string_view Text) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : Text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++nibbles == 2) {
      out += static_cast<char>(value);
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

std::string ToHex(std::string_view Bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned, since a negative char would index before the start of digits.
  for (unsigned char c : Bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

::testing::AssertionResult SameBytes(std::string_view Actual, std::string_view Expected) {
  if (Actual == Expected) return ::testing::AssertionSuccess();
  // Ends at the first difference, or at the shorter length when one string begins with the other.
  std::size_t i = 0;
  while (i < Actual.size() && i < Expected.size() && Actual[i] == Expected[i]) ++i;
  // Shows up to 32 bytes starting 16 before the difference: for offset 20 the window covers bytes
  // 4 to 35. Near the start it is held at 0, as the unsigned subtraction would wrap.
  std::size_t from = i > 16 ? i - 16 : 0;
  auto around = [&](std::string_view s) {
    return from < s.size() ? ToHex(s.substr(from, 32)) : std::string();
  };
  auto text = [&](std::string_view s) {
    std::string t = from < s.size() ? std::string(s.substr(from, 32)) : std::string();
    for (char& c : t)
      if (static_cast<unsigned char>(c) < 32) c = '.';
    return t;
  };
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << i << " (sizes " << Actual.size() << " and " << Expected.size()
         << ")\n  actual   from " << from << ": " << around(Actual) << "  |" << text(Actual)
         << "|\n  expected from " << from << ": " << around(Expected) << "  |" << text(Expected) << "|";
}

TFont MakeFont(std::string Name, int Size, TFontStyles Style, TColor Color) {
  TFont font;
  font.Name = std::move(Name);
  font.Size = Size;
  font.Style = Style;
  font.Color = Color;
  return font;
}

// Converts texts and font names from Windows-1252; links and drawings stay as they are. Pages
// already in UTF-8 must not be passed, since each byte of a multi-byte character would be encoded
// again.
std::vector<TPage> InUtf8(std::vector<TPage> Pages) {
  for (TPage& page : Pages)
    for (TRun& run : page) {
      run.Text = Cp1252ToUtf8(run.Text);
      run.Font.Name = Cp1252ToUtf8(run.Font.Name);
    }
  return Pages;
}

TRun MakeRun(double X, double Y, std::string Text, TFont Font, TAlignment Alignment, TColor Background) {
  TRun run;
  run.X = X;
  run.Y = Y;
  run.Text = std::move(Text);
  run.Font = std::move(Font);
  run.Alignment = Alignment;
  run.Background = Background;
  return run;
}

std::int32_t MicronsForPixels(int Pixels) {
  // Starts more than one 96 dpi pixel (about 265 µm) low, then climbs by 1 µm to the first value
  // that converts to Pixels.
  std::int32_t a = PixelsToMicrons(Pixels) - 300;
  while (MicronsToPixels(a) < Pixels) ++a;
  return a;
}

double HostForPixels(int Pixels) {
  // A host unit is a tenth of a millimetre here, 254 to the inch: 96 pixels start at 253 and rise
  // in steps of 0.01 until the conversion reaches 96.
  double x = Pixels * 254.0 / 96.0 - 1;
  while (MicronsToPixels(HostToMicrons(x)) < Pixels) x += 0.01;
  return x;
}

void RunJob(TExportFilter& Filter, const std::vector<TPage>& Pages, std::int32_t PaperWidth,
            std::int32_t PaperHeight, bool MarkLastPage) {
  // A deque leaves its elements in place as it grows at the end, so every font handed to the
  // filter keeps its address until after Finish.
  std::deque<TFont> fonts;
  TFont reportFont;
  Filter.Start(PaperWidth, PaperHeight, reportFont);
  // Stays at Pages.size(), which matches no page, when all pages are empty. Otherwise it becomes
  // the last page with runs: for text, text, empty it is 1, though the empty page is still sent.
  std::size_t last = Pages.size();
  for (std::size_t p = 0; p < Pages.size(); ++p)
    if (!Pages[p].empty()) last = p;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    Filter.NewPage();
    for (const TRun& run : Pages[p]) {
      const TRecordingDrawing& d = run.Drawing;
      switch (run.Kind) {
        case TRecordingItemKind::Text:
          fonts.push_back(run.Font);
          if (run.Link.Empty())
            Filter.TextOut(run.X, run.Y, fonts.back(), run.Background, run.Alignment, run.Text);
          else
            Filter.LinkOut(run.X, run.Y, fonts.back(), run.Background, run.Alignment, run.Text, run.Link);
          break;
        case TRecordingItemKind::Line:
          Filter.LineOut(run.X, run.Y, d.X2, d.Y2, d.Pen);
          break;
        case TRecordingItemKind::Box:
          Filter.BoxOut(run.X, run.Y, d.Width, d.Height, d.Fill, d.Pen);
          break;
        case TRecordingItemKind::Picture:
          Filter.PictureOut(run.X, run.Y, d.Width, d.Height, d.Picture);
          break;
      }
    }
    // The mark has to be set while the page is still open, before EndPage.
    if (MarkLastPage && p == last) Filter.SetLastPage(true);
    Filter.EndPage();
  }
  Filter.Finish();
}

TRun MakeLine(double X1, double Y1, double X2, double Y2, TPen Pen) {
  TRun run;
  run.Kind = TRecordingItemKind::Line;
  run.X = X1;
  run.Y = Y1;
  run.Drawing.X2 = X2;
  run.Drawing.Y2 = Y2;
  run.Drawing.Pen = Pen;
  return run;
}

TRun MakeBox(double X, double Y, double Width, double Height, TColor Fill, TPen Border) {
  TRun run;
  run.Kind = TRecordingItemKind::Box;
  run.X = X;
  run.Y = Y;
  run.Drawing.Width = Width;
  run.Drawing.Height = Height;
  run.Drawing.Fill = Fill;
  run.Drawing.Pen = Border;
  return run;
}

TRun MakePicture(double X, double Y, double Width, double Height, TPicture Picture) {
  TRun run;
  run.Kind = TRecordingItemKind::Picture;
  run.X = X;
  run.Y = Y;
  run.Drawing.Width = Width;
  run.Drawing.Height = Height;
  run.Drawing.Picture = std::move(Picture);
  return run;
}

TRun WithLink(TRun Run, TLink Link) {
  Run.Link = std::move(Link);
  return Run;
}

std::string TestDataPath(std::string_view Name) {
  return std::string(VELTO_TEST_DATA_DIR) + "/" + std::string(Name);
}

TPicture LogoPicture() {
  // Loaded from disk on the first call only; later calls copy the kept picture.
  static const TPicture logo = TPicture::FromFile(TestDataPath("logo.png"), "Velto logo");
  return logo;
}

TPicture PhotoPicture() {
  static const TPicture photo = TPicture::FromFile(TestDataPath("photo.jpg"), "The warehouse at dawn");
  return photo;
}

std::string BuildDir() {
  const char* dir = std::getenv("VELTO_BUILD_DIR");
  return dir ? dir : ".";
}

std::string FindProgram(std::string_view Name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / Name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Returns the shell's exit code, or -1 if the pipe cannot be opened or the shell does not exit
// normally. Only standard output is collected, so a command that wants its errors too must
// redirect them.
int RunCommand(const std::string& Command, std::string* Output) {
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  std::string out;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  // Called after reading to the end, so the command cannot block on a full pipe while it is being
  // waited for.
  int status = ::pclose(pipe);
  if (Output) *Output = std::move(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A reader is "python3:" plus a module to import, a path containing a slash, or a bare name looked
// up in PATH. On false the failure or skip is already recorded, but a caller inside a test body
// must still return by itself.
bool RequireReaders(std::initializer_list<std::string_view> Readers) {
  std::string missing;
  for (std::string_view reader : Readers) {
    bool found;
    if (reader.rfind("python3:", 0) == 0)
      found =
          ::access("/usr/bin/python3", X_OK) == 0 &&
          RunCommand("/usr/bin/python3 -c 'import " + std::string(reader.substr(8)) + "' 2>/dev/null") == 0;
    else if (reader.find('/') != std::string_view::npos)
      found = ::access(std::string(reader).c_str(), X_OK) == 0;
    else
      found = !FindProgram(reader).empty();
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(reader);
  }
  if (missing.empty()) return true;
  const char* required = std::getenv("VELTO_REQUIRE_READERS");
  // A fatal failure, so that a fixture's test body does not run after its SetUp found a reader missing.
  if (required && std::string_view(required) == "1")
    [&] {
      // FAIL and GTEST_SKIP return without a value, which a bool function cannot do, so each sits
      // in a lambda called on the spot.
      FAIL() << "reader not installed: " << missing << " (VELTO_REQUIRE_READERS=1 asks for every reader)";
    }();
  else
    [&] { GTEST_SKIP() << "reader not installed: " << missing; }();
  return false;
}

std::string ShellQuote(const std::string& Text) { return "'" + Text + "'"; }

// Removes the first marker and gives its position as line:column, both from 1. Without a marker
// the text is unchanged and Place keeps its default. A marker after "ab", a newline and "cé" gives
// "2:3", because the UTF-8 continuation byte of é is not counted.
TMarked Unmark(std::string_view Marked) {
  const std::string_view marker = "\xC2\xA6";
  TMarked m;
  const std::size_t at = Marked.find(marker);
  if (at == std::string_view::npos) {
    m.Text = Marked;
    return m;
  }
  m.Text = std::string(Marked.substr(0, at)) + std::string(Marked.substr(at + marker.size()));
  int line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (Marked[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(Marked[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  m.Place = std::to_string(line) + ":" + std::to_string(column);
  return m;
}

}  // namespace velto::test
