// The command's messages for what goes wrong around a page file, a picture or a face, as rows of
// one table: each row an export that fails, on one thread and on eight, with the message the user
// reads and exit status 1. The memory of the pictures in flight is a row of its own, measured from
// the command's peak resident size.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command_runner.h"
#include "platform/classlib/font_metrics.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunExport;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

// Three pages on a small paper, in Liberation Sans, with characters beyond Windows-1252 so that
// the PDF embeds its face.
std::string Recording(int PaperWidth = 800, int PaperHeight = 1000) {
  std::string json = "{\"paper\": {\"width\": " + std::to_string(PaperWidth) +
                     ", \"height\": " + std::to_string(PaperHeight) +
                     "}, \"fonts\": {\"body\": {\"name\": \"Liberation Sans\", \"size\": 10}}, \"pages\": [";
  for (int page = 1; page <= 3; ++page)
    json +=
        std::string(page > 1 ? ", " : "") +
        "{\"runs\": [{\"x\": 10, \"y\": 10, \"font\": \"body\", \"text\": " + "\"\u0141\u00F3d\u017A page " +
        std::to_string(page) + "\"}]}";
  return json + "]}";
}

struct TPageFormat {
  std::string Token;
  std::string Extension;  // of the job file
  std::string Page3;      // the file of page 3
};
const std::vector<TPageFormat> PageFormats = {
    {"html", "htm", "RPT0003.HTM"}, {"css2", "htm", "RPT0003.HTM"}, {"bmp", "bmp", "IMG0003.bmp"},
    {"jpeg", "jpg", "IMG0003.jpg"}, {"png", "png", "IMG0003.png"},
};

// A face of the test's own, the only one fontconfig knows: a copy of Liberation Sans in Dir/fonts,
// listed (fc-cache) before the row disturbs it.
struct TOwnFace {
  explicit TOwnFace(const TTempDir& Dir) : Face(Dir.File("fonts/face.ttf")), Config(Dir.File("fonts.conf")) {
    fs::create_directories(Dir.Path() / "fonts");
    fs::copy_file(FontFileOf("Liberation Sans", false, false), Face);
    WriteFile(Config,
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig><dir>" +
                  Dir.File("fonts") + "</dir><cachedir>" + Dir.File("cache") + "</cachedir></fontconfig>\n");
    EXPECT_EQ(test::RunCommand("FONTCONFIG_FILE='" + Config + "' fc-cache '" + Dir.File("fonts") + "'"), 0);
  }
  // What goes in front of the command so that it sees only this face.
  std::string Prefix() const { return "FONTCONFIG_FILE='" + Config + "'"; }
  std::string Face, Config;
};

struct TRow {
  std::string Name;
  std::string Format;                                   // the -f token
  std::string Output;                                   // -o
  std::function<std::string(const TTempDir&)> Prepare;  // disturbs the folder; gives the prefix
  std::function<void(const std::string& Err, const TTempDir&)> Check;  // of the one error line
  int PaperWidth = 800, PaperHeight = 1000;
};

void ExpectError(const std::string& Err, const std::string& Expected) {
  EXPECT_EQ(Err, "velto-export: error: " + Expected + "\n");
}

std::vector<TRow> Rows() {
  std::vector<TRow> rows;
  for (const TPageFormat& f : PageFormats) {
    // A folder where page 3's file would go: it cannot be replaced, even by root.
    rows.push_back({"a folder in the way, " + f.Token, f.Token, "out/x." + f.Extension,
                    [f](const TTempDir& Dir) {
                      fs::create_directories(Dir.Path() / "out" / f.Page3);
                      return std::string();
                    },
                    [f](const std::string& Err, const TTempDir&) {
                      ExpectError(Err, f.Token + ": File Error: out/" + f.Page3 + ": Is a directory");
                    }});
    // Page 3's file on a full device: its writes fail.
    rows.push_back({"a full device, " + f.Token, f.Token, "out/x." + f.Extension,
                    [f](const TTempDir& Dir) {
                      fs::create_directories(Dir.Path() / "out");
                      fs::create_symlink("/dev/full", Dir.Path() / "out" / f.Page3);
                      return std::string();
                    },
                    [f](const std::string& Err, const TTempDir&) {
                      ExpectError(Err,
                                  f.Token + ": File Error: out/" + f.Page3 + ": No space left on device");
                    }});
  }
  // A paper of 32768 x 22 pixels and one of 10000 x 10000: the message names the asked sides and
  // the limit each passes.
  for (const char* format : {"png", "bmp"}) {
    const std::string ext = format == std::string("png") ? "png" : "bmp";
    rows.push_back({std::string("a side too long, ") + format, format, "out/x." + ext, nullptr,
                    [format, ext](const std::string& Err, const TTempDir&) {
                      ExpectError(Err,
                                  std::string(format) + ": File Error: out/IMG0001." + ext +
                                      ": Cannot make a bitmap of 32768 x 22 pixels: a side may have at most "
                                      "32767 pixels");
                    },
                    86699, 59});
    rows.push_back({std::string("too many pixels, ") + format, format, "out/x." + ext, nullptr,
                    [format, ext](const std::string& Err, const TTempDir&) {
                      ExpectError(Err,
                                  std::string(format) + ": File Error: out/IMG0001." + ext +
                                      ": Cannot make a bitmap of 10000 x 10000 pixels: that is 100000000 "
                                      "pixels, and a bitmap may have at most 67108864");
                    },
                    26459, 26459});
  }
  // The face listed by fontconfig, then cut short (its table directory whole, its last tables
  // gone) or overwritten with another face before the export reads it.
  for (const char* format : {"pdf", "png", "html"}) {
    const std::string ext = format == std::string("png")   ? "png"
                            : format == std::string("pdf") ? "pdf"
                                                           : "htm";
    for (bool cut : {true, false}) {
      rows.push_back(
          {std::string(cut ? "a face cut short, " : "a face replaced, ") + format, format, "out/x." + ext,
           [cut](const TTempDir& Dir) {
             TOwnFace face(Dir);
             if (cut)
               fs::resize_file(face.Face, fs::file_size(face.Face) * 2 / 3);
             else
               fs::copy_file(FontFileOf("DejaVu Sans", false, false), face.Face,
                             fs::copy_options::overwrite_existing);
             return face.Prefix();
           },
           [format, cut](const std::string& Err, const TTempDir& Dir) {
             const std::string start = "velto-export: error: " + std::string(format) +
                                       ": Cannot read the font file \"" + Dir.File("fonts/face.ttf") + "\": ";
             EXPECT_EQ(Err.substr(0, start.size()), start) << Err;
             EXPECT_NE(Err.find(cut ? "it was cut short: its table " : ": the file changed\n"),
                       std::string::npos)
                 << Err;
             EXPECT_EQ(Lines(Err).size(), 1u) << Err;
           }});
    }
  }
  return rows;
}

TEST(VeltoExportMessages, EachFailureSaysWhatAndWhere) {
  for (const TRow& row : Rows())
    for (const char* threads : {"1", "8"}) {
      SCOPED_TRACE(row.Name + ", -j " + threads);
      TTempDir dir;
      WriteFile(dir.File("in.json"), Recording(row.PaperWidth, row.PaperHeight));
      const std::string prefix = row.Prepare ? row.Prepare(dir) : "";
      TOutcome o =
          RunExport("-q -j " + std::string(threads) + " -f " + row.Format + " -o " + row.Output + " in.json",
                    dir.Path(), {}, prefix);
      EXPECT_EQ(o.Status, 1) << o.Err;
      row.Check(o.Err, dir);
      // Only complete files are listed: pages before the one that failed, never after.
      for (const std::string& file : Lines(o.Out))
        EXPECT_TRUE(fs::is_regular_file(dir.Path() / file)) << file;
    }
}

// The same face, undisturbed, exports: the rows above fail for what was done to the face.
TEST(VeltoExportMessages, TheOwnFaceUndisturbedExports) {
  for (const char* format : {"pdf", "png"}) {
    TTempDir dir;
    WriteFile(dir.File("in.json"), Recording());
    TOwnFace face(dir);
    TOutcome o = RunExport(std::string("-q -j 8 -f ") + format + " -o out/x." + format + " in.json",
                           dir.Path(), {}, face.Prefix());
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(o.Err, "");
  }
}

// Runs the command with Args in Cwd, its output thrown away; gives its exit status and its peak
// resident size in kilobytes.
std::pair<int, long> RunMeasured(const std::vector<std::string>& Args, const fs::path& Cwd) {
  const std::string program = fs::absolute(fs::path(test::BuildDir()) / "velto-export").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(Cwd.c_str()) != 0) ::_exit(127);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return {-1, 0};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Fifteen pages of 6,000 x 6,000 pixels at 32 bits (144 MB a picture) on fifteen workers: a
// picture for every worker would take 2.1 GB; the budget (512 MB) lets three be drawn at once.
// The files are those of one worker.
TEST(VeltoExportMessages, PicturesInFlightStayWithinTheirBudget) {
  TTempDir dir;
  std::string json = R"({"paper": {"width": 15875, "height": 15875}, "pages": [)";
  for (int page = 1; page <= 15; ++page)
    json += std::string(page > 1 ? ", " : "") +
            "{\"runs\": [{\"x\": 100, \"y\": " + std::to_string(100 * page) + ", \"text\": \"page " +
            std::to_string(page) + "\"}]}";
  WriteFile(dir.File("in.json"), json + "]}");
  long peak[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const char* threads = i == 0 ? "1" : "15";
    const auto [status, kilobytes] =
        RunMeasured({"-q", "-j", threads, "-f", "png", "--set", "png.pixelformat=32", "-o",
                     std::string("j") + threads + "/x.png", "in.json"},
                    dir.Path());
    ASSERT_EQ(status, 0) << threads;
    peak[i] = kilobytes;
  }
  constexpr long budget = 512 * 1024, margin = 96 * 1024;  // kilobytes
  EXPECT_LT(peak[1], budget + margin) << "-j 15 peak " << peak[1] << " KB, -j 1 peak " << peak[0] << " KB";
  EXPECT_GT(peak[1], peak[0]) << "more than one picture drawn at once";
  for (int page = 1; page <= 15; ++page) {
    const std::string name = "IMG00" + std::string(page < 10 ? "0" : "") + std::to_string(page) + ".png";
    EXPECT_EQ(ReadFile(dir.File("j15/" + name)), ReadFile(dir.File("j1/" + name))) << name;
  }
}

}  // namespace
}  // namespace velto
