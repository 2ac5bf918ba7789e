// Fonts measured ahead of an export, so that the export finds the font library started and its
// faces measured.
#pragma once

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <velto/graphics.h>
#include <velto/recording.h>

namespace velto {

// Measures Font as an export would, to have it ready.
void MeasureFont(const TFont& Font);

// Starts the font library and measures the report's fonts on a thread of its own, beside reading
// the recording: fontconfig takes milliseconds to read its configuration, and each face a
// millisecond to measure. The default font goes first; the first named fonts once the header is
// known.
class TFontWarmer {
 public:
  TFontWarmer()
      : Thread([this] {
          MeasureFont(TFont{});
          for (const TFont& font : Named.get_future().get()) MeasureFont(font);
        }) {}
  ~TFontWarmer() {
    if (!Given) Named.set_value({});
    Thread.join();
  }
  void Warm(const TRecordingHeader& Header) {
    std::vector<TFont> fonts;  // a few: a recording may name fonts it never uses
    for (const auto& [name, font] : Header.Fonts)
      if (fonts.size() < 8) fonts.push_back(font);
    Named.set_value(std::move(fonts));
    Given = true;
  }

 private:
  std::promise<std::vector<TFont>> Named;
  bool Given = false;
  std::thread Thread;  // last: it starts once the promise exists
};

// Starts the font library and measures the default font and the first fonts Input names, here,
// before the workers are forked: they share what is done, and would each do it again (a few
// milliseconds, most of a small recording's export). The recordings of a batch mostly come from
// the same reports, with the same fonts. A fault is met again, and reported, by the export.
void WarmFontsOf(const std::string& Input);

}  // namespace velto
