#include "cli/font_warming.h"

#include <exception>
#include <memory>

#include "platform/classlib/font_metrics.h"
#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace velto {

void MeasureFont(const TFont& Font) {
  try {
    GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  } catch (const std::exception&) {
    // The export meets the same fault when it measures, and reports it there.
  }
}

void WarmFontsOf(const std::string& Input) {
  std::vector<TFont> fonts{TFont{}};
  try {
    const TOptionRules rules = RecordingOptionRules();
    std::unique_ptr<TRecordingSource> source = OpenRecording(Input, &rules, TTextEncoding::Utf8);
    for (const auto& [name, font] : source->Header().Fonts)
      if (fonts.size() <= 8) fonts.push_back(font);
  } catch (const std::exception&) {
  }
  for (const TFont& font : fonts) {
    MeasureFont(font);
    // The faces a PDF shows a font in, by its family.
    for (const char* shown : {"Helvetica", "Times", "Courier"}) {
      TFont face = font;
      face.Name = shown;
      MeasureFont(face);
    }
  }
}

}  // namespace velto
