/*
 * Cleans cell texts and words the errors and warnings of the worksheet writers. A text is copied
 * only when a CR LF pair has to go. A cell outside a format's limits raises an exception, while
 * lost characters, cut texts and left-out items are summed up in warnings built from the counts.
 */
#include "formats/sheet/sheet_records.h"

#include <cstring>

#include "core/text_helpers.h"
#include "core/velto_filter.h"
#include "platform/classlib/number_format.h"
#include <velto/exceptions.h>

namespace velto {

// The cut comes after the replacement, so a pair uses one byte of MaxLength: "ab", CR LF, "cd" cut
// to 4 gives "ab c".
std::string CellText(std::string_view Text, std::size_t MaxLength) {
  std::string s = ReplaceAll(Text, "\r\n", " ");
  if (s.size() > MaxLength) s.resize(MaxLength);
  return s;
}

std::string_view CellTextView(std::string_view Text, std::size_t MaxLength, std::string& Scratch) {
  // The view returned points into Text here and into Scratch below, so it holds only while that
  // string stays unchanged.
  if (Text.empty() || !std::memchr(Text.data(), '\r', Text.size()) ||
      Text.find("\r\n") == std::string_view::npos)
    return Text.substr(0, MaxLength);
  Scratch = CellText(Text, MaxLength);
  return Scratch;
}

namespace {
[[noreturn]] void RaiseLimit(const TSheetLimits& Limits, const std::string& FileName, std::string_view What,
                             std::int32_t Value, std::int32_t Last) {
  std::string m(Limits.FormatName);
  m += " (";
  m += Limits.Extension;
  m += ") \"";
  m += FileName;
  m += "\": ";
  m += What;
  m += ' ';
  AppendInt(m, Value);
  m += " is past the format's limit of ";
  // Widened before 1 is added, so the largest int32 cannot overflow; a Last of 16383 reads as a
  // limit of 16384.
  AppendInt(m, static_cast<std::int64_t>(Last) + 1);
  m += ' ';
  m += What;
  m += "s (";
  m += What;
  m += "s 0 to ";
  AppendInt(m, Last);
  m += "); the export stops here";
  throw ERangeError(m);
}
}  // namespace

void RaiseCellLimit(const TSheetLimits& Limits, const std::string& FileName, std::int32_t Row,
                    std::int32_t Col) {
  // A cell past both limits is reported by its row. The column is then blamed without a test, so
  // one of the two must be out of range.
  if (Row < 0 || Row > Limits.LastRow) RaiseLimit(Limits, FileName, "row", Row, Limits.LastRow);
  RaiseLimit(Limits, FileName, "column", Col, Limits.LastColumn);
}

std::int32_t SheetDigitWidth(TVeltoFilter& Filter) {
  const TFont font;  // Arial 10
  TReportItem digit;
  digit.Text = "0";
  digit.Font = &font;
  Filter.CalcSize(digit);
  return digit.Width;
}

std::string LostCharactersWarning(std::string_view FormatName, std::int64_t Count) {
  return std::string(FormatName) + ": " + std::to_string(Count) +
         (Count == 1 ? " character" : " characters") +
         " beyond Windows-1252 written as \"?\" (the format holds 8-bit text only)";
}

std::string CutTextsWarning(std::string_view FormatName, std::int64_t Count, std::size_t MaxLength) {
  const std::string limit = std::to_string(MaxLength);
  return std::string(FormatName) + ": " + std::to_string(Count) + (Count == 1 ? " text" : " texts") +
         " longer than " + limit + " characters cut to " + (Count == 1 ? "its" : "their") + " first " +
         limit + " (the most a cell of the format holds)";
}

void TLeftOut::Add(const TReportItem& Item) {
  switch (Item.ItemType) {
    case riLine:
      ++Lines;
      break;
    case riShape:
      ++Boxes;
      break;
    case riImage:
      ++Pictures;
      break;
    // A picture, line or box with a link adds to its own kind only, not to Links.
    default:
      if (Item.Link) ++Links;
      break;
  }
}

std::string TLeftOut::Warning(std::string_view FormatName, std::string_view Holds) const {
  std::vector<std::string> kinds;
  auto add = [&kinds](std::int64_t Count, const char* One, const char* Many) {
    if (Count > 0) kinds.push_back(std::to_string(Count) + ' ' + (Count == 1 ? One : Many));
  };
  add(Pictures, "picture", "pictures");
  add(Lines, "line", "lines");
  add(Boxes, "box", "boxes");
  add(Links, "link", "links");
  if (kinds.empty()) return {};
  std::string m(FormatName);
  m += ": ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) m += i + 1 == kinds.size() ? " and " : ", ";
    m += kinds[i];
  }
  // The verb goes by the items, not the kinds: 1 picture gives "was", 1 picture and 1 line give
  // "were".
  m += Pictures + Lines + Boxes + Links == 1 ? " was" : " were";
  m += " left out: ";
  m += Holds;
  return m;
}

}  // namespace velto
