#include "formats/pdf/counting_sink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velto {
namespace {

TEST(CountingSink, PassesEveryByteOnAndCountsIt) {
  TMemoryStream next;
  next.Write("before ");  // what Next held already is not the sink's
  TCountingSink sink(next);
  EXPECT_EQ(sink.Size(), 0);
  sink.Write("1 0 obj\r\n");
  sink.Write("");
  sink.Write(std::string("a\0b", 3));  // bytes, not C strings
  sink.Write("%%EOF");
  EXPECT_EQ(next.Bytes(), std::string("before 1 0 obj\r\na\0b%%EOF", 24));
  EXPECT_EQ(sink.Size(), 17);
}

// A stage that refuses every write, as a full disk does.
class TRefusingStream final : public TStream {
 public:
  void Write(std::string_view) override { throw std::runtime_error("disk full"); }
  std::int64_t Size() const override { return 0; }
};

TEST(CountingSink, ARefusedWriteIsNotCounted) {
  TRefusingStream next;
  TCountingSink sink(next);
  EXPECT_THROW(sink.Write("endobj\r\n"), std::runtime_error);
  EXPECT_EQ(sink.Size(), 0);
}

}  // namespace
}  // namespace velto
