// What the options of the worksheet writers share: whether runs that read as numbers or dates
// become number and date cells, and how runs are placed in columns.
#pragma once

#include <cstdint>

#include <velto/filter_options.h>

namespace velto {

// Which texts become number cells: none (every run a text cell), numbers written with a decimal
// point and comma thousands separators (1,234.50), or with a decimal comma and point or space
// thousands separators (1.234,50). With either, an ISO date (2026-12-22) becomes a date cell.
enum class TNumberStyle : std::uint8_t { None, Point, Comma };

// How the runs of a line are placed: in the order they stand on it, from column A on; or by their
// place on the page, each report column one sheet column on every line.
enum class TColumnPlacement : std::uint8_t { Order, Position };

class TSheetOptions : public TVeltoFilterOptions {
 public:
  using TVeltoFilterOptions::TVeltoFilterOptions;

  TNumberStyle Numbers = TNumberStyle::None;
  TColumnPlacement Columns = TColumnPlacement::Order;
};

inline constexpr TOptionChoice NumberStyleChoices[] = {
    {"no", static_cast<std::uint8_t>(TNumberStyle::None)},
    {"yes", static_cast<std::uint8_t>(TNumberStyle::Point)},
    {"point", static_cast<std::uint8_t>(TNumberStyle::Point)},
    {"comma", static_cast<std::uint8_t>(TNumberStyle::Comma)},
};
inline constexpr TOptionChoice ColumnPlacementChoices[] = {
    {"order", static_cast<std::uint8_t>(TColumnPlacement::Order)},
    {"position", static_cast<std::uint8_t>(TColumnPlacement::Position)},
};

// The options programs set by name (xls.numbers, xls.columns), for the options class T of a
// worksheet writer.
template <class T>
inline constexpr TOptionField SheetOptionFields[] = {
    {"numbers", TOptionKind::okChoice, &OptionFieldOf<T, &TSheetOptions::Numbers>, NumberStyleChoices},
    {"columns", TOptionKind::okChoice, &OptionFieldOf<T, &TSheetOptions::Columns>, ColumnPlacementChoices},
};

}  // namespace velto
