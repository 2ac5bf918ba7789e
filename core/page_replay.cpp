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
  auto before = [](const TReportItem* a, const TReportItem* b) { return a->Order < b->Order; };
  // A band already in drawing order stays as it is, which is what the stable sort would leave.
  if (!std::is_sorted(Band.begin(), Band.end(), before)) std::stable_sort(Band.begin(), Band.end(), before);
}

void TVeltoFilter::SortDrawCommands() {
  // Sorts the page list by key, stably: runs with equal keys keep the order in which they were
  // drawn. When every key is packed the numbers give the order of the characters; otherwise every
  // key is written out and the characters are compared. ByLine: the keys' first halves are the
  // line numbers, not the tops.
  // A report draws most pages line by line from left to right: a list already in order is left
  // as it is, which is what the stable sort would give.
  auto sortByKey = [this](bool InOrder, bool ByLine) {
    if (InOrder) return;
    auto sort = [this](auto Less) {
      if (!std::is_sorted(Items.begin(), Items.end(), Less))
        std::stable_sort(Items.begin(), Items.end(), Less);
    };
    if (std::all_of(Items.begin(), Items.end(), [](const TPageEntry& e) { return e.Packed; }))
      return sort([](const TPageEntry& a, const TPageEntry& b) { return a.Number < b.Number; });
    if (Keys.size() < SlotsInUse) Keys.resize(SlotsInUse);
    for (const TPageEntry& e : Items) {
      const TReportItem& item = ItemSlots[e.Index];
      TSortKey& key = Keys[e.Index];
      key.Set(ByLine ? item.BandNo : item.Top, item.Left);
      key.Fill();
    }
    sort([this](const TPageEntry& a, const TPageEntry& b) { return Keys[a.Index] < Keys[b.Index]; });
  };
  sortByKey(PackedInOrder, false);
  std::int32_t line = 0;
  std::size_t i = 0;
  bool inOrder = true;
  while (i < Items.size()) {
    std::int64_t limit = static_cast<std::int64_t>(ItemAt(i).Top) + 20;
    do {
      TReportItem& item = ItemAt(i);
      item.BandNo = line;
      TPageEntry& e = Items[i];
      e.Packed = TSortKey::Pack(line, item.Left, e.Number);
      if (inOrder && (!e.Packed || (i > 0 && e.Number < Items[i - 1].Number))) inOrder = false;
      ++i;
    } while (i < Items.size() && ItemAt(i).Top < limit);
    ++line;
  }
  sortByKey(inOrder, true);
}

void TVeltoFilter::SavePageToFile() {
  // The page's runs are released however the replay ends.
  struct TRelease {
    TVeltoFilter* Filter;
    ~TRelease() { Filter->ReleasePage(); }
  } release{this};

  SortDrawCommands();
  if (Items.empty()) return;
  StartPage();
  std::size_t i = 0;
  while (i < Items.size()) {
    std::int32_t b = ItemAt(i).BandNo;
    StartBand();
    Band.clear();
    Band.push_back(&ItemAt(i));
    ++i;
    while (i < Items.size() && (!GroupLines || ItemAt(i).BandNo == b)) {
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
