/*
 * Supports the use of libxlsxwriter: it reports the library's version, opens a temporary file
 * without a name, and captures what is printed on stderr while a TBookMessages lives. The
 * constructor takes a process-wide lock and puts a memory buffer in place of stderr. Finish puts
 * the real stream back, sorts the captured lines and releases the lock; the destructor calls it
 * too.
 */
#include "formats/sheet/xlsx_library.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace velto {

const char* XlsxWriterVersion() { return lxw_version(); }

int OpenUnnamedFile() {
  const char* tmp = std::getenv("TMPDIR");
  const int fd = ::open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These two errors mean that the file system or the kernel has no O_TMPFILE; any other failure
  // goes back to the caller with its errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::FILE* file = std::tmpfile();  // a file system without such files
  if (!file) return -1;
  // The duplicate keeps the file open after fclose closes the stream's own descriptor. Its errno
  // is saved because fclose may change it.
  const int copy = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
  const int error = errno;
  std::fclose(file);
  errno = error;
  return copy;
}

namespace {
std::mutex& HoldingBack() {
  static std::mutex m;
  return m;
}
}  // namespace

TBookMessages::TBookMessages() {
  // The lock is held until Finish, which must run on the same thread, as a std::mutex is unlocked
  // by its owner.
  HoldingBack().lock();
  Locked = true;
  Held = ::open_memstream(&Text, &Size);
  if (!Held) return;  // no memory for a buffer: the library's lines go out as they are
  Real = stderr;
  stderr = Held;
}

TBookMessages::~TBookMessages() { Finish(); }

std::string TBookMessages::Finish() {
  if (!Locked) return {};
  std::string reason;
  if (Held) {
    stderr = Real;
    std::fclose(Held);  // Text now holds every byte printed
    Held = nullptr;
    const std::string_view text(Text ? Text : "", Size);
    std::string others;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      end = end == std::string_view::npos ? text.size() : end + 1;
      const std::string_view line = text.substr(at, end - at);
      at = end;
      if (!line.starts_with("[ERROR]") && !line.starts_with("[WARNING]")) {
        others.append(line);
        continue;
      }
      constexpr std::string_view mark = "System error = ";
      // A line ending in "System error = No space left on device" gives "No space left on device";
      // a later line with a cause replaces an earlier one.
      if (const std::size_t cause = line.find(mark); cause != std::string_view::npos) {
        reason = line.substr(cause + mark.size());
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
          reason.pop_back();
      }
    }
    if (!others.empty()) std::fputs(others.c_str(), Real);
    std::free(Text);
    Text = nullptr;
  }
  // Cleared so that the destructor, after an explicit Finish, returns at once and does not unlock
  // twice.
  Locked = false;
  HoldingBack().unlock();
  return reason;
}

}  // namespace velto
