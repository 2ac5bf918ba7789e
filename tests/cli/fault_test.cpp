// The command when files cannot be written, in every format: a full device and a full file system,
// a folder without write permission, a page file or job file whose name is taken by a read-only
// file or a folder, a missing folder. Each run exits with status 1 and names the file; it lists
// only files it wrote completely (each the same bytes as an undisturbed export) and leaves no
// incomplete job file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunExport;
using test::SameBytes;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

struct TFormat {
  std::string Token;
  std::string Extension;  // of the job file
  std::string PageFile;   // the file of page 2, for formats with one file per page; else empty
};

const std::vector<TFormat> Formats = {
    {"html", "htm", "RPT0002.HTM"},
    {"css2", "htm", "RPT0002.HTM"},
    {"bmp", "bmp", "IMG0002.bmp"},
    {"jpeg", "jpg", "IMG0002.jpg"},
    {"rtf", "rtf", ""},
    {"pdf", "pdf", ""},
    {"xls", "xls", ""},
    {"wk1", "wk1", ""},
    {"wq1", "wq1", ""},
};

// The error of a job whose folder Dir takes no file: a format with one file fails to create it, a
// format of page files fails at page 1's file.
std::string JobFileError(const TFormat& F, const std::string& Dir, const std::string& Reason) {
  if (F.PageFile.empty()) return "Cannot create file \"" + Dir + "/x." + F.Extension + "\": " + Reason + "\n";
  std::string page1 = F.PageFile;
  page1.replace(page1.find("0002"), 4, "0001");
  return "File Error: " + Dir + "/" + page1 + ": " + Reason + "\n";
}

// RPT0001.HTM for RPT0002.HTM.
std::string FirstPageFile(const TFormat& F) { return F.PageFile.substr(0, 6) + "1" + F.PageFile.substr(7); }

// Fixed options, so that two exports of one recording give the same bytes.
const std::string Fixed = "-q --set pdf.creationdate=20260101 ";

// Three pages on a small paper, 120 lines each.
std::string Recording() {
  std::string json = R"({"paper": {"width": 800, "height": 2970}, "pages": [)";
  for (int page = 0; page < 3; ++page) {
    json += page ? ", {\"runs\": [" : "{\"runs\": [";
    for (int line = 0; line < 120; ++line)
      json += std::string(line ? ", " : "") + "{\"x\": " + std::to_string(50 + line % 5 * 150) +
              ", \"y\": " + std::to_string(40 + line * 24) + ", \"text\": \"page " +
              std::to_string(page + 1) + " line " + std::to_string(line) + " of the report\"}";
    json += "]}";
  }
  return json + "]}";
}

bool IsRoot() { return ::geteuid() == 0; }

// Root writes where permissions forbid it: the permission cases run the command as nobody.
std::string AsUnprivileged() { return IsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""; }

// Lets the unprivileged user into Dir and read the recording.
void OpenToEveryone(const fs::path& Dir) { fs::permissions(Dir, fs::perms::all); }

// An export of the recording in Dir, undisturbed: what every listed file must hold.
struct TReference {
  TTempDir Dir;
  explicit TReference(const TFormat& F) {
    WriteFile(Dir.File("in.json"), Recording());
    fs::create_directory(Dir.Path() / "w");
    TOutcome o = RunExport(Fixed + "-f " + F.Token + " -o w/x." + F.Extension + " in.json", Dir.Path());
    EXPECT_EQ(o.Status, 0) << o.Err;
  }
};

// Every listed file is in Cwd with the same bytes as in the reference export; the job file is
// listed or gone.
void ExpectOnlyCompleteFilesListed(const TOutcome& O, const fs::path& Cwd, const TFormat& F,
                                   const std::string& JobFile) {
  TReference reference(F);
  bool jobListed = false;
  for (const std::string& file : Lines(O.Out)) {
    ASSERT_TRUE(fs::is_regular_file(Cwd / file)) << F.Token << ": listed " << file;
    EXPECT_TRUE(SameBytes(ReadFile((Cwd / file).string()), ReadFile(reference.Dir.File(file))))
        << F.Token << ": " << file;
    jobListed |= file == JobFile;
  }
  if (!jobListed) {
    EXPECT_FALSE(fs::exists(Cwd / JobFile)) << F.Token << ": the incomplete job file stays";
  }
}

TEST(VeltoExportFaults, TheJobFileOnAFullDevice) {
  for (const TFormat& f : Formats) {
    TTempDir dir;
    WriteFile(dir.File("in.json"), Recording());
    fs::create_directory(dir.Path() / "w");
    if (f.PageFile.empty()) {
      TOutcome o = RunExport(Fixed + "-f " + f.Token + " -o /dev/full in.json", dir.Path());
      EXPECT_EQ(o.Status, 1) << f.Token;
      EXPECT_EQ(o.Err, "velto-export: error: " + f.Token +
                           ": Cannot write to file \"/dev/full\": No space left on device\n");
      EXPECT_EQ(o.Out, "");
    } else {
      // Pages go beside the job file, so the device stands in for page 2.
      fs::create_symlink("/dev/full", dir.Path() / "w" / f.PageFile);
      TOutcome o = RunExport(Fixed + "-f " + f.Token + " -o w/x." + f.Extension + " in.json", dir.Path());
      EXPECT_EQ(o.Status, 1) << f.Token;
      EXPECT_NE(o.Err.find("w/" + f.PageFile), std::string::npos) << o.Err;
      EXPECT_EQ(Lines(o.Out), (std::vector<std::string>{"w/" + FirstPageFile(f)}));
      ExpectOnlyCompleteFilesListed(o, dir.Path(), f, "w/x." + f.Extension);
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

// A small file system, filled up but for a given space.
class TFullFileSystem {
 public:
  explicit TFullFileSystem(const fs::path& At) : Path(At) {
    fs::create_directory(At);
    Mounted = IsRoot() && ::mount("tmpfs", At.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~TFullFileSystem() {
    if (Mounted) ::umount(Path.c_str());
  }
  // Empties it, then leaves Free bytes free.
  void Fill(std::uintmax_t Free) {
    for (const auto& e : fs::directory_iterator(Path)) fs::remove_all(e.path());
    struct statvfs s;
    ASSERT_EQ(::statvfs(Path.c_str(), &s), 0);
    WriteFile((Path / "filler").string(), std::string(s.f_bavail * s.f_frsize - Free, 'f'));
    fs::create_directory(Path / "w");
  }
  bool Mounted = false;

 private:
  fs::path Path;
};

TEST(VeltoExportFaults, AFileSystemThatFillsUp) {
  TTempDir dir;
  TFullFileSystem full(dir.Path() / "full");
  if (!full.Mounted) GTEST_SKIP() << "mounting a small file system needs root; the full device stands in";
  WriteFile(dir.File("in.json"), Recording());
  // Room for page 1 of the page formats (HTML 19 KB, CSS2 22 KB, JPEG 151 KB, BMP 342 KB), for
  // part of the other formats' one file (the compressed PDF takes 6 KB).
  const std::map<std::string, std::uintmax_t> freeSpace = {
      {"html", 28 << 10}, {"css2", 28 << 10}, {"jpeg", 200 << 10}, {"bmp", 400 << 10}, {"pdf", 2 << 10}};
  for (const TFormat& f : Formats) {
    full.Fill(freeSpace.contains(f.Token) ? freeSpace.at(f.Token) : 8 << 10);
    fs::path cwd = dir.Path() / "full";
    // -j 1: page 1 is complete before page 2 takes the space that is left.
    TOutcome o = RunExport(Fixed + "-j 1 -f " + f.Token + " -o w/x." + f.Extension + " ../in.json", cwd);
    EXPECT_EQ(o.Status, 1) << f.Token << ": " << o.Out;
    EXPECT_EQ(o.Err.substr(0, 21 + f.Token.size() + 2), "velto-export: error: " + f.Token + ": ") << o.Err;
    EXPECT_NE(o.Err.find("w/"), std::string::npos) << o.Err;  // names the file in the folder
    EXPECT_EQ(Lines(o.Err).size(), 1u) << o.Err;
    EXPECT_EQ(Lines(o.Out).size(), f.PageFile.empty() ? 0u : 1u) << f.Token << ": " << o.Out;
    ExpectOnlyCompleteFilesListed(o, cwd, f, "w/x." + f.Extension);
  }
}

TEST(VeltoExportFaults, AFolderWithoutWritePermission) {
  for (const TFormat& f : Formats) {
    TTempDir dir;
    OpenToEveryone(dir.Path());
    WriteFile(dir.File("in.json"), Recording());
    fs::create_directory(dir.Path() / "ro");
    fs::permissions(dir.Path() / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    TOutcome o = RunExport(Fixed + "-f " + f.Token + " -o ro/x." + f.Extension + " in.json", dir.Path(), {},
                           AsUnprivileged());
    // A format of page files fails at its first page file: it never creates its job file.
    EXPECT_EQ(o.Status, 1) << f.Token;
    EXPECT_EQ(o.Err, "velto-export: error: " + f.Token + ": " + JobFileError(f, "ro", "Permission denied"));
    EXPECT_EQ(o.Out, "");
    EXPECT_TRUE(fs::is_empty(dir.Path() / "ro"));
  }
}

TEST(VeltoExportFaults, AFileNameTakenByAReadOnlyFileOrAFolder) {
  for (bool folder : {false, true}) {
    for (const TFormat& f : Formats) {
      TTempDir dir;
      OpenToEveryone(dir.Path());
      WriteFile(dir.File("in.json"), Recording());
      fs::create_directory(dir.Path() / "w");
      OpenToEveryone(dir.Path() / "w");
      // Page 2's file, or the job file of a format with one file.
      const std::string taken = "w/" + (f.PageFile.empty() ? "x." + f.Extension : f.PageFile);
      if (folder) {
        fs::create_directory(dir.Path() / taken);
      } else {
        WriteFile(dir.File(taken), "kept");
        fs::permissions(dir.Path() / taken,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
      TOutcome o = RunExport(Fixed + "-f " + f.Token + " -o w/x." + f.Extension + " in.json", dir.Path(), {},
                             folder ? "" : AsUnprivileged());
      const std::string reason = folder ? "Is a directory" : "Permission denied";
      std::string expected = f.PageFile.empty() ? "Cannot create file \"" + taken + "\": " + reason
                                                : "File Error: " + taken + ": " + reason;
      EXPECT_EQ(o.Status, 1) << f.Token;
      EXPECT_EQ(o.Err, "velto-export: error: " + f.Token + ": " + expected + "\n");
      if (folder)
        EXPECT_TRUE(fs::is_directory(dir.Path() / taken));
      else
        EXPECT_EQ(ReadFile(dir.File(taken)), "kept") << f.Token;
      if (f.PageFile.empty()) {
        EXPECT_EQ(o.Out, "");
      } else {
        EXPECT_EQ(Lines(o.Out).size(), 1u) << o.Out;  // page 1
        ExpectOnlyCompleteFilesListed(o, dir.Path(), f, "w/x." + f.Extension);
      }
    }
  }
}

// A file stands where the job file's folder should be: the folder cannot be created.
TEST(VeltoExportFaults, TheJobFilesFolderIsAFile) {
  for (const TFormat& f : Formats) {
    TTempDir dir;
    WriteFile(dir.File("in.json"), Recording());
    WriteFile(dir.File("file"), "");
    TOutcome o = RunExport(Fixed + "-f " + f.Token + " -o file/x." + f.Extension + " in.json", dir.Path());
    EXPECT_EQ(o.Status, 1) << f.Token;
    EXPECT_EQ(o.Err, "velto-export: error: cannot create the folder \"file\": Not a directory\n") << f.Token;
    EXPECT_EQ(o.Out, "");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"file", "in.json"}));
  }
}

}  // namespace
}  // namespace velto
