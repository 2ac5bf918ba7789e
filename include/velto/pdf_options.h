// Options of the PDF writer: the document information texts and the outline.
#pragma once

#include <cstdint>
#include <string>

#include <velto/filter_options.h>

namespace velto {

// What the file's outline (its bookmarks) lists.
enum class TPDFOutlineMode : std::uint8_t {
  Marks,  // the report's outline entries; no outline when it gives none
  Pages,  // one entry a page ("Page 1", ...) when the report gives none; else the report's entries
  None,   // no outline
};

inline constexpr TOptionChoice PDFOutlineChoices[] = {
    {"marks", static_cast<std::uint8_t>(TPDFOutlineMode::Marks)},
    {"pages", static_cast<std::uint8_t>(TPDFOutlineMode::Pages)},
    {"none", static_cast<std::uint8_t>(TPDFOutlineMode::None)},
};

class TPDFFilterOptions : public TVeltoFilterOptions {
 public:
  TPDFFilterOptions();

  std::string Creator;
  std::string Title;
  std::string Author;
  std::string Keywords;
  std::string Subject;
  // The /CreationDate day as yyyymmdd; empty for today's local date. Set it to make whole files
  // reproducible.
  std::string CreationDate;
  // Read as each job starts.
  TPDFOutlineMode Outline = TPDFOutlineMode::Marks;
};

// The options every PDF job reads.
TPDFFilterOptions& PDFFilterOptions();

// The options programs set by name (pdf.author), in the order they are listed.
inline constexpr TOptionField PDFOptionFields[] = {
    {"creator", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Creator>},
    {"title", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Title>},
    {"author", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Author>},
    {"keywords", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Keywords>},
    {"subject", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Subject>},
    {"creationdate", TOptionKind::okDay, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::CreationDate>},
    {"outline", TOptionKind::okChoice, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Outline>,
     PDFOutlineChoices},
};

}  // namespace velto
