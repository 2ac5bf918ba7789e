#include "platform/classlib/canvas.h"

namespace velto {

const TFontMetrics& TCanvas::Metrics() {
  if (Cached == nullptr || Font.Size != CachedFont.Size || Font.Style != CachedFont.Style ||
      Font.Name != CachedFont.Name) {
    Cached = &GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
    CachedFont = Font;
  }
  return *Cached;
}

}  // namespace velto
