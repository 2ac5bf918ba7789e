// The Lotus 123 (WK1) writer: one worksheet per job, one row per report line over the whole
// job, one left-aligned label per run. Only the text reaches the sheet.
//
// The file is written front to back while the job runs: BOF at the start, the LABEL records of
// each line as it is replayed, EOF at the end. A row past 65535 or a column past 255 stops the
// export with ERangeError: the format cannot hold such a cell.
#pragma once

#include <string>
#include <string_view>

#include "core/velto_filter.h"

namespace velto {

class TWK1Filter : public TVeltoFilter {
 public:
  static constexpr std::string_view FilterName = "Lotus 123 File";
  static constexpr std::string_view Description = "Lotus 123 File";
  static constexpr std::string_view Extension = "WK1";

  using TVeltoFilter::TVeltoFilter;

  std::string GetDescription() const override { return std::string(Description); }
  std::string GetExtension() const override { return std::string(Extension); }
  std::string GetFilterName() const override { return std::string(FilterName); }

 protected:
  // Writes one LABEL record per text run of the line.
  void ProcessBand(TReportBand& Band) override;
  // Creates the job file and writes the BOF record.
  void StartJob() override;
  // Writes the EOF record and closes the file.
  void FinishJob() override;

 private:
  std::string Record;  // the LABEL records of the line being built, reused
  std::string Cell;    // a cleaned cell text, reused
};

}  // namespace velto
