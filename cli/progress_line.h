// The command's progress line on standard error.
#pragma once

#include <chrono>
#include <cstdint>

namespace velto {

// Shows the pages and runs done, the pages a second since the start and the files written so far
// (Files) on one line of standard error, a few times a second.
class TProgressLine {
 public:
  void Show(std::int64_t Pages, std::int64_t Runs, std::int64_t Files);
  void Clear();

 private:
  bool OnScreen = false;
  const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point Last;
};

}  // namespace velto
