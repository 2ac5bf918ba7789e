// Line grouping and page replay of the base export filter.
#include <algorithm>

#include "core/velto_filter.h"

namespace velto {

int CompareOrder(const TReportItem* A, const TReportItem* B) {
  if (A->Order > B->Order) return 1;
  if (A->Order < B->Order) return -1;
  return 0;
}

void SortByOrder(TReportBand& Band) {
  auto before = [](const TReportItem* a, const TReportItem* b) { return CompareOrder(a, b) < 0; };
  // A band already in drawing order stays as it is, which is what the stable sort would leave.
  if (!std::is_sorted(Band.begin(), Band.end(), before)) std::stable_sort(Band.begin(), Band.end(), before);
}

void TVeltoFilter::SortDrawCommands() {
  // Sorts the page list by key, stably: runs with equal keys keep the order in which they were
  // drawn. A report draws most pages line by line from left to right: a list already in order is
  // left as it is, which is what the stable sort would give.
  auto sortByKey = [this](bool InOrder) {
    if (InOrder) return;
    auto less = [](const TPageEntry& a, const TPageEntry& b) { return a.Key < b.Key; };
    if (!std::is_sorted(Items.begin(), Items.end(), less)) std::stable_sort(Items.begin(), Items.end(), less);
  };
  sortByKey(KeysInOrder);
  bool inOrder = true;
  NumberLines(
      Items.size(), [this](std::size_t i) { return ItemAt(i).Top; },
      [this, &inOrder](std::size_t i, std::int32_t line) {
        TReportItem& item = ItemAt(i);
        item.BandNo = line;
        TPageEntry& e = Items[i];
        e.Key = SortKey(line, item.Left);
        if (inOrder && i > 0 && e.Key < Items[i - 1].Key) inOrder = false;
      });
  sortByKey(inOrder);
}

std::vector<TLineRun> RunsByLine(const TReportBand& Band) {
  std::vector<TLineRun> runs;
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riText) runs.push_back({Band[i], 0, i});
  auto byPlace = [](const TLineRun& a, const TLineRun& b) {
    return TVeltoFilter::SortKey(a.Item->Top, a.Item->Left) <
           TVeltoFilter::SortKey(b.Item->Top, b.Item->Left);
  };
  std::stable_sort(runs.begin(), runs.end(), byPlace);
  NumberLines(
      runs.size(), [&runs](std::size_t i) { return runs[i].Item->Top; },
      [&runs](std::size_t i, std::int32_t line) { runs[i].Line = line; });
  auto byLine = [](const TLineRun& a, const TLineRun& b) {
    return TVeltoFilter::SortKey(a.Line, a.Item->Left) < TVeltoFilter::SortKey(b.Line, b.Item->Left);
  };
  std::stable_sort(runs.begin(), runs.end(), byLine);
  return runs;
}

void TVeltoFilter::SavePageToFile() {
  // The page's runs are released however the replay ends.
  struct TRelease {
    TVeltoFilter* Filter;
    ~TRelease() { Filter->ReleasePage(); }
  } release{this};

  // A page replayed as drawn keeps its arrival order, which is the drawing order (Order counts the
  // runs as they arrive): it is neither sorted nor grouped, and its runs keep BandNo 0.
  const bool asDrawn = Descriptor && Descriptor->Replay == TPageReplay::prAsDrawn;
  if (!asDrawn) SortDrawCommands();
  Drawings.clear();
  for (std::uint32_t slot : DrawingSlots) Drawings.push_back(&ItemSlots[slot]);
  if (Items.empty() && Drawings.empty()) return;
  StartPage();
  std::size_t i = 0;  // a page of drawings alone has no band
  while (i < Items.size()) {
    std::int32_t b = ItemAt(i).BandNo;
    StartBand();
    Band.clear();
    Band.push_back(&ItemAt(i));
    ++i;
    while (i < Items.size() && (asDrawn || ItemAt(i).BandNo == b)) {
      Band.push_back(&ItemAt(i));
      ++i;
    }
    ProcessBand(Band);
    Band.clear();
    FinishBand();
  }
  FinishPage();
}

}  // namespace velto
