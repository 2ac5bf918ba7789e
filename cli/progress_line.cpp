#include "cli/progress_line.h"

#include <cstdio>
#include <iostream>

#include "cli/messages.h"

namespace velto {

void TProgressLine::Show(std::int64_t Pages, std::int64_t Runs, std::int64_t Files) {
  auto now = std::chrono::steady_clock::now();
  if (OnScreen && now - Last < std::chrono::milliseconds(100)) return;
  Last = now;
  OnScreen = true;
  const double seconds = std::chrono::duration<double>(now - Start).count();
  char rate[32] = "";
  if (seconds >= 0.05)
    std::snprintf(rate, sizeof rate, ", %.1f pages/s", static_cast<double>(Pages) / seconds);
  std::cerr << "\r" << Program << ": " << Pages << (Pages == 1 ? " page, " : " pages, ") << Runs
            << (Runs == 1 ? " run" : " runs") << rate << ", " << Files << (Files == 1 ? " file" : " files")
            << "\x1b[K" << std::flush;
}

void TProgressLine::Clear() {
  if (OnScreen) std::cerr << "\r\x1b[K" << std::flush;
  OnScreen = false;
}

}  // namespace velto
