// A writer that records every hook call and the runs of every band, for tests of the replay.
#pragma once

#include <string>
#include <vector>

#include "core/velto_filter.h"

namespace velto::test {

class TLoggingFilter : public TVeltoFilter {
 public:
  using TVeltoFilter::TVeltoFilter;

  std::vector<std::string> Calls;
  // Per band: the texts of its runs in band order.
  std::vector<std::vector<std::string>> Bands;
  // Copies of every run handed over, in band order.
  std::vector<TReportItem> Seen;
  // The font name of each of them (their fonts live only as long as their page).
  std::vector<std::string> FontNames;
  // Per page replayed: copies of its drawings (PageDrawings) and of what they point at.
  std::vector<std::vector<TReportItem>> PageDrawingItems;
  std::vector<std::vector<TReportDrawing>> PageDrawingData;
  // The links of the runs handed over, in band order (empty for a run without one).
  std::vector<TLink> Links;
  // Per page replayed: its outline entries (PageOutline) as StartPage finds them.
  std::vector<std::vector<TOutlineEntry>> PageOutlines;

  std::int32_t Pages() const { return PageNo; }
  std::int32_t Bandcount() const { return BandCount; }

 protected:
  void StartJob() override {
    TVeltoFilter::StartJob();
    Calls.push_back("StartJob");
  }
  void FinishJob() override {
    Calls.push_back("FinishJob");
    TVeltoFilter::FinishJob();
  }
  void StartPage() override {
    TVeltoFilter::StartPage();
    Calls.push_back("StartPage " + std::to_string(PageNo));
    PageOutlines.push_back(PageOutline());
  }
  void FinishPage() override {
    PageDrawingItems.emplace_back();
    PageDrawingData.emplace_back();
    for (const TReportItem* item : PageDrawings()) {
      PageDrawingItems.back().push_back(*item);
      PageDrawingData.back().push_back(*item->Drawing);
    }
    Calls.push_back(std::string("FinishPage") + (LastPage ? " last" : ""));
    TVeltoFilter::FinishPage();
  }
  void StartBand() override {
    TVeltoFilter::StartBand();
    Calls.push_back("StartBand");
  }
  void FinishBand() override {
    Calls.push_back("FinishBand");
    TVeltoFilter::FinishBand();
  }
  void ProcessBand(TReportBand& Band) override {
    Calls.push_back("ProcessBand " + std::to_string(Band.size()));
    std::vector<std::string> texts;
    for (TReportItem* item : Band) {
      texts.push_back(item->Text);
      Seen.push_back(*item);
      Links.push_back(item->Link ? *item->Link : TLink());
      FontNames.push_back(item->Font ? item->Font->Name : std::string());
    }
    Bands.push_back(texts);
  }
};

}  // namespace velto::test
