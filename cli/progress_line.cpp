#include "cli/progress_line.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <system_error>

#include "cli/messages.h"

namespace velto {

namespace {

// X with one decimal, always with a point.
std::string Tenths(double X) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, X, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string Counted(std::int64_t N, const char* One, const char* Many) {
  return Grouped(N) + " " + (N == 1 ? One : Many);
}

// Seconds as a person reads a time left: whole seconds up to two minutes, then minutes.
std::string TimeLeft(double Seconds) {
  const auto s = static_cast<std::int64_t>(std::ceil(Seconds));
  if (s < 120) return std::to_string(s) + " s";
  return std::to_string((s + 30) / 60) + " min";
}

}  // namespace

std::string Grouped(std::int64_t N) {
  const std::string digits = std::to_string(N);
  const std::size_t sign = N < 0 ? 1 : 0;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string TProgressLine::Progress(std::int64_t Pages, std::int64_t Runs, std::int64_t Files,
                                    double Seconds) const {
  if (Total > 0) {
    std::string text = "page " + Grouped(Pages) + " of " + Grouped(Total) + " (" +
                       std::to_string(Pages * 100 / Total) + "%), " + Counted(Files, "file", "files");
    // An estimate from the first fraction of a second is mostly the start-up (fonts, the first
    // pass), not the pace of the pages.
    if (Pages > 0 && Pages < Total && Seconds >= 0.5)
      text += ", about " +
              TimeLeft(Seconds * static_cast<double>(Total - Pages) / static_cast<double>(Pages)) + " left";
    return text;
  }
  std::string rate;
  if (Seconds >= 0.05) rate = ", " + Tenths(static_cast<double>(Pages) / Seconds) + " pages/s";
  return Counted(Pages, "page", "pages") + ", " + Counted(Runs, "run", "runs") + rate + ", " +
         Counted(Files, "file", "files");
}

std::string TProgressLine::Summary(std::int64_t Pages, std::int64_t Files, double Seconds) {
  return Counted(Files, "file", "files") + " written, " + Counted(Pages, "page", "pages") + " in " +
         Tenths(Seconds) + " s";
}

void TProgressLine::Show(std::int64_t Pages, std::int64_t Runs, std::int64_t Files) {
  auto now = std::chrono::steady_clock::now();
  // At most ten times a second, also where the list of files on the same terminal clears the line.
  if (Drawn && now - Last < std::chrono::milliseconds(100)) return;
  Last = now;
  OnScreen = Drawn = true;
  const double seconds = std::chrono::duration<double>(now - Start).count();
  std::cerr << "\r" << Program << ": " << Progress(Pages, Runs, Files, seconds) << "\x1b[K" << std::flush;
}

void TProgressLine::Clear() {
  if (OnScreen) std::cerr << "\r\x1b[K" << std::flush;
  OnScreen = false;
}

std::chrono::steady_clock::time_point CommandStart() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

void TProgressLine::Summarize(std::int64_t Pages, std::int64_t Files) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - CommandStart()).count();
  std::cerr << Program << ": " << Summary(Pages, Files, seconds) << "\n" << std::flush;
}

}  // namespace velto
