// A stage of the output that counts the bytes on their way to the next stage. The PDF writer's file
// position lives here and nowhere else: every byte of the file passes through one sink, so the
// offsets of the cross-reference table come from the bytes written, never from arithmetic in the
// writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/classlib/streams.h"

namespace velto {

class TCountingSink final : public TStream {
 public:
  // Passes every byte on to Next, which must outlive the sink.
  explicit TCountingSink(TStream& Next) : Next(&Next) {}

  void Write(std::string_view S) override {
    Next->Write(S);
    Count += static_cast<std::int64_t>(S.size());
  }
  // Bytes passed on since the sink was made: where the next byte lands when Next started empty. A
  // write that Next refuses (it raises) is not counted.
  std::int64_t Size() const override { return Count; }

 private:
  TStream* Next;
  std::int64_t Count = 0;
};

}  // namespace velto
