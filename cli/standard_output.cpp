/*
 * Lets an export go to standard output by way of a temporary file. TStandardOutputJob makes a
 * private folder and keeps its paths in fixed buffers; the export is written there,
 * CopyToStandardOutput sends it on, and the destructor or RemoveStandardOutputJob deletes it.
 * Other functions recognise job files that are really standard output, and reword messages so that
 * they do not show the temporary path. The buffers are shared by the whole process, so only one
 * such job may exist at a time.
 */
#include "cli/standard_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/messages.h"
#include "core/text_helpers.h"
#include "formats/image/page_picture.h"
#include "platform/classlib/file_descriptor.h"
#include "platform/classlib/streams.h"
#include "platform/classlib/text_routines.h"
#include <velto/exceptions.h>

namespace velto {

namespace {
bool ClosedAtStart = false;
// The job file of -o -, in a temporary folder of its own, and that folder. Fixed memory, for the
// signal handler that removes them.
char StdoutJobFile[4096];
char StdoutJobFolder[4096];

// Whether the chain of links from Path passes through one of the names of descriptor 1.
bool NamesStandardOutput(std::string Path) {
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/1";
  for (int hop = 0; hop < 40; ++hop) {
    // Compared before the link is followed: /dev/stdout is itself usually a link, and following it
    // to the end would give the terminal or file behind it and lose the name.
    if (Path == "/dev/stdout" || Path == "/dev/fd/1" || Path == "/proc/self/fd/1" ||
        Path == "/proc/thread-self/fd/1" || Path == own)
      return true;
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(Path.c_str(), target.data(), target.size());
    if (n <= 0) return false;
    target.resize(static_cast<std::size_t>(n));
    std::filesystem::path next(target);
    // A relative target counts from the link's own folder: /tmp/a pointing to ../dev/stdout
    // becomes /dev/stdout.
    if (next.is_relative()) next = std::filesystem::path(Path).parent_path() / next;
    Path = next.lexically_normal().string();
  }
  return false;
}
}  // namespace

void OpenMissingStandardStreams() {
  // Goes upwards because open returns the lowest free descriptor: with the lower ones filled,
  // /dev/null lands on fd itself.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      if (fd == STDOUT_FILENO) ClosedAtStart = true;
      ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

bool StandardOutputClosedAtStart() { return ClosedAtStart; }

bool IsStandardOutput(const std::string& Path) {
  if (Path.empty() || Path == "-") return false;
  if (NamesStandardOutput(Path)) return true;
  if (ClosedAtStart) return false;  // descriptor 1 is our own /dev/null
  struct stat out {
  }, named{};
  // The same device and inode mean the same file under any name, as when the shell has redirected
  // output to the file that Path names.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(Path.c_str(), &named) == 0 &&
         out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

std::string StandardOutputJobFileProblem(const std::vector<std::string>& Files) {
  for (const std::string& file : Files)
    if (IsStandardOutput(file))
      return "the job file \"" + file +
             "\" is standard output, which can hold only the file of one job: use -o - with one format "
             "of one file and one INPUT";
  return {};
}

std::string StandardOutputMessage(const std::string& Text, const std::string& JobFile,
                                  const std::string& Folder) {
  if (JobFile.empty() || Text.find(JobFile) == std::string::npos) return Text;
  for (const int full : {ENOSPC, EDQUOT}) {
    const std::string reason = std::strerror(full);
    if (Text.find(reason) == std::string::npos) continue;
    // "pdf: Cannot write to file "...": No space left on device": the format goes in front.
    const std::size_t named = Text.find(JobFile);
    // Keeps a prefix such as "pdf: " only if it ends before the path; a colon after the path
    // belongs to the message itself.
    const std::size_t colon = Text.find(": ");
    const std::string format = colon < named ? Text.substr(0, colon + 2) : "";
    const std::string temporary = std::filesystem::path(Folder).parent_path().string();
    return format + "the temporary folder " + temporary + " is full (" + reason +
           "): the export to standard output is kept there until it is complete; set TMPDIR to a folder "
           "with room";
  }
  return ReplaceAll(Text, JobFile, "standard output");
}

TStandardOutputJob::TStandardOutputJob(const std::string& FileName) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velto-export.XXXXXX";
  // The 2 is for the slash and the terminating zero. Checked before mkdtemp, so a refusal leaves
  // no folder behind.
  if (pattern.size() + FileName.size() + 2 >= sizeof StdoutJobFile)
    throw Exception("-o -: the temporary folder's name is too long: " + pattern);
  if (!::mkdtemp(pattern.data()))
    throw Exception("-o -: cannot create a temporary folder in " + pattern.substr(0, pattern.rfind('/')) +
                    ": " + std::strerror(errno));
  const std::string file = pattern + "/" + FileName;
  std::memcpy(StdoutJobFile, file.c_str(), file.size() + 1);
  std::memcpy(StdoutJobFolder, pattern.c_str(), pattern.size() + 1);
}

TStandardOutputJob::~TStandardOutputJob() {
  ::unlink(StdoutJobFile);
  ::rmdir(StdoutJobFolder);
  // Empty names make a later RemoveStandardOutputJob do nothing and NamedAsStandardOutput return
  // its text unchanged.
  StdoutJobFile[0] = StdoutJobFolder[0] = 0;
}

std::string TStandardOutputJob::FileName() const { return StdoutJobFile; }

void RemoveStandardOutputJob() {
  // The file goes first, since rmdir removes only an empty folder. Both calls are allowed in a
  // signal handler.
  if (StdoutJobFile[0] != 0) ::unlink(StdoutJobFile);
  if (StdoutJobFolder[0] != 0) ::rmdir(StdoutJobFolder);
}

std::string NamedAsStandardOutput(const std::string& Text) {
  if (StdoutJobFile[0] == 0) return Text;
  return StandardOutputMessage(Text, StdoutJobFile, StdoutJobFolder);
}

int CopyToStandardOutput(const std::string& File) {
  TFileDescriptor file(::open(File.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen())
    throw Exception("-o -: cannot read the exported file back: " + std::string(std::strerror(errno)));
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const std::int64_t n = ReadSome(file.Get(), buffer.data(), buffer.size());
    if (n < 0)
      throw Exception("-o -: cannot read the exported file back: " + std::string(std::strerror(errno)));
    if (n == 0) break;
    // write may take less than asked: if 65536 of 262144 bytes go out, the next call starts at
    // 65536. An interrupted call is repeated from the same place.
    for (std::int64_t done = 0; done < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        Error(std::string("cannot write the export to standard output: ") + std::strerror(errno) +
              " (what was written before cannot be taken back)");
        return 1;
      }
      done += w;
    }
  }
  return 0;
}

std::string SilentPictureJobFileProblem(const std::string& Token, const std::string& JobFile) {
  // An empty result means no problem, here for other formats or when no job file is named.
  if (Token != "bmp" || JobFile.empty()) return {};
  const std::string_view ext = ExtractFileExt(JobFile);
  if (PictureFileOfExtension(ext) != TPictureFile::pfNone) return {};
  return "-o \"" + JobFile +
         "\": the bmp format writes its pages beside a job file named .bmp (as bitmaps) or .jpg or .jpeg "
         "(as JPEG), and nothing beside " +
         (ext.empty() ? std::string("a name without extension") : "a " + std::string(ext) + " file") +
         ": name the job file so, or choose the format of the pages with -f";
}

}  // namespace velto
