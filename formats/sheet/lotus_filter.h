// What the Lotus 123 (WK1) and Quattro (WQ1) writers share: one worksheet per job, one row per
// report line over the whole job, one left-aligned label per run. Only the text reaches the sheet.
//
// The file is written front to back while the job runs: BOF at the start, the LABEL records of
// each line as it is replayed, EOF at the end. A row or column past the format's limits stops the
// export with ERangeError: the format cannot hold such a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/velto_filter.h"
#include "formats/sheet/sheet_records.h"

namespace velto {

// The parts of a Lotus-family file that differ between the formats.
struct TLotusFormat {
  const TSheetLimits& Limits;
  std::size_t MaxTextLength;  // bytes of a label's text
  std::string (*BOFRecord)();
  void (*AppendLabelRecord)(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text);
};

class TLotusFilter : public TVeltoFilter {
 public:
  TLotusFilter(std::string FileName, const TFormatDescriptor& Descriptor, const TLotusFormat& Format)
      : TVeltoFilter(std::move(FileName), Descriptor), LotusFormat(Format) {}

 protected:
  // Writes one LABEL record per text run of the line.
  void ProcessBand(TReportBand& Band) override;
  // Creates the job file and writes the BOF record.
  void StartJob() override;
  // Writes the EOF record and closes the file.
  void FinishJob() override;

 private:
  const TLotusFormat& LotusFormat;
  std::string Record;               // the LABEL records of the line being built, reused
  std::string Cell;                 // a cleaned cell text, reused
  std::int64_t LostCharacters = 0;  // beyond Windows-1252, written as "?"
};

}  // namespace velto
