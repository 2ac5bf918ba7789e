// The command's progress line on standard error, and the line that sums a run up.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velto {

// Shows, a few times a second on one line of standard error, how far the export has come: with the
// recording's page count known (Total, else -1), the page of the total, the share done and the time
// left, estimated from the pages a second so far; without, the pages and runs done and the pages a
// second. Both with the files written so far (Files).
class TProgressLine {
 public:
  explicit TProgressLine(std::int64_t Total = -1) : Total(Total) {}

  void Show(std::int64_t Pages, std::int64_t Runs, std::int64_t Files);
  void Clear();
  // The one line that ends a run on a terminal: the files written, the pages played and the seconds
  // since the command started (CommandStart), the reading of the recording before its first page
  // included.
  static void Summarize(std::int64_t Pages, std::int64_t Files);

  // The texts of the two lines at Seconds since the start, without the program's name.
  std::string Progress(std::int64_t Pages, std::int64_t Runs, std::int64_t Files, double Seconds) const;
  static std::string Summary(std::int64_t Pages, std::int64_t Files, double Seconds);

 private:
  const std::int64_t Total;
  bool OnScreen = false;
  bool Drawn = false;  // once at least
  const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point Last;
};

// When the command started: the first call, which the command makes first thing.
std::chrono::steady_clock::time_point CommandStart();

// N with a comma between each three digits: 1,000.
std::string Grouped(std::int64_t N);

}  // namespace velto
