/*
 * Checks that a buffer returns the appended bytes in order, whether they stay in memory or go to a
 * temporary file. One set of parts is run under several memory limits, then a job path that is no
 * regular file and a full file system are tried. Each buffer is Reset with a job path and a limit
 * before anything is appended, and its content is read back through CopyTo.
 */
#include "formats/rtf/spill_buffer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

using test::SameBytes;
using test::TTempDir;

// Pieces of every size around the buffer's own (1 MB) and the limits, each a different byte.
std::vector<std::string> Parts() {
  std::vector<std::string> parts;
  const std::size_t sizes[] = {0, 1, 7, 4096, 1 << 20, (1 << 20) + 3, 5, 3 << 20, 100, 2 << 20, 1};
  char c = 'a';
  for (std::size_t size : sizes) {
    parts.emplace_back(size, c);
    // The eleven sizes take 'a' to 'k', so neighbouring parts differ and a swapped or lost piece
    // shows. The empty part uses up 'a', so the joined bytes begin with 'b'.
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
  }
  return parts;
}

std::string Copied(TSpillBuffer& Buffer) {
  std::string all;
  Buffer.CopyTo([&](std::string_view Piece) { all += Piece; });
  return all;
}

TEST(SpillBuffer, GivesBackWhatItTookWhateverItsMemoryLimit) {
  TTempDir dir;
  test::WriteFile(dir.File("job.rtf"), "");
  std::string expected;
  for (const std::string& part : Parts()) expected += part;
  struct TCase {
    std::size_t Limit;
    bool Spills;
  };
  // The parts add up to 7,344,245 bytes: more than the 3 MB limit, less than the 64 MB one.
  for (const TCase& c : {TCase{0, true}, TCase{1, true}, TCase{3 << 20, true}, TCase{64 << 20, false}}) {
    SCOPED_TRACE(c.Limit);
    TSpillBuffer buffer;
    buffer.Reset(dir.File("job.rtf"), c.Limit);
    for (const std::string& part : Parts()) buffer.Append(part);
    // A part built in place, as the writer builds a line.
    std::string& room = buffer.Room(3);
    room += "end";
    EXPECT_EQ(buffer.Spilled(), c.Spills);
    // The three bytes added through the reference count too: 7,344,245 + 3 = 7,344,248.
    EXPECT_EQ(buffer.Size(), static_cast<std::int64_t>(expected.size() + 3));
    EXPECT_TRUE(SameBytes(Copied(buffer), expected + "end"));
    // Nothing shows in the job's folder, and a reset forgets everything.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"job.rtf"});
    buffer.Reset(dir.File("job.rtf"), c.Limit);
    EXPECT_FALSE(buffer.Spilled());
    EXPECT_EQ(Copied(buffer), "");
  }
}

TEST(SpillBuffer, WithoutARegularJobFileSpillsToTheTemporaryFolder) {
  for (const char* job : {"/dev/null", "no-such-folder/job.rtf"}) {
    SCOPED_TRACE(job);
    TSpillBuffer buffer;
    buffer.Reset(job, 0);
    buffer.Append(std::string(3 << 20, 'x'));
    buffer.Append("y");
    EXPECT_TRUE(buffer.Spilled());
    EXPECT_TRUE(SameBytes(Copied(buffer), std::string(3 << 20, 'x') + "y"));
  }
}

TEST(SpillBuffer, AFullFileSystemIsAWriteError) {
  TTempDir dir;
  const std::string folder = dir.File("small");
  std::filesystem::create_directory(folder);
  // The user is tested first, so mount is tried only as root.
  if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "mounting a small file system needs root";
  const std::string job = folder + "/job.rtf";
  test::WriteFile(job, "");
  {
    // This block ends the buffer's life before the folder is listed and unmounted; umount fails
    // while a file there is still open.
    TSpillBuffer buffer;
    buffer.Reset(job, 0);
    try {
      // Four parts of 1 MB cannot fit in the 1 MB file system; whichever Append throws, the
      // handler below takes it.
      for (int i = 0; i < 4; ++i) buffer.Append(std::string(1 << 20, 'x'));
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot write to the temporary file of \"" + job + "\": No space left on device");
    }
  }
  // The space comes back with the buffer, and nothing stays in the folder.
  EXPECT_EQ(test::ReadFile(job), "");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"job.rtf"});
  ::umount(folder.c_str());
}

}  // namespace
}  // namespace velto
