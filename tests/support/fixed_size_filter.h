// A writer whose runs take the sizes a test chooses in place of the measured ones, so that the
// expected bytes follow from plain numbers. The text stands where the capture puts a text of that
// size: a right-aligned one ends 2 mm left of its anchor, a centred one is centred on it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/report_item.h"

namespace velto::test {

template <class TFilter>
class TFixedSizeFilter : public TFilter {
 public:
  using TFilter::TFilter;

  // Every run with this text gets Width and Height (µm) before the writer sees it.
  void SetSize(const std::string& Text, std::int32_t Width, std::int32_t Height) {
    Sizes[Text] = {Width, Height};
  }

 protected:
  void ProcessBand(TReportBand& Band) override {
    for (TReportItem* item : Band) {
      auto found = Sizes.find(item->Text);
      if (found == Sizes.end()) continue;
      item->Width = item->TextWidth = found->second.first;
      item->Height = item->TextHeight = found->second.second;
      if (item->Alignment == taRightJustify)
        item->TextLeft = item->Left - item->Width - 2000;
      else if (item->Alignment == taCenter)
        item->TextLeft = item->Left - item->Width / 2;
      else
        item->TextLeft = item->Left;
    }
    TFilter::ProcessBand(Band);
  }

 private:
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> Sizes;
};

}  // namespace velto::test
