// Options of the PDF writer: the document information texts, the file's compression, whether
// every font is embedded, and tagging.
#pragma once

#include <string>

#include <velto/filter_options.h>

namespace velto {

class TPDFFilterOptions : public TVeltoFilterOptions {
 public:
  TPDFFilterOptions();

  std::string Creator;  // the program that made the report; by default this library and its version
  std::string Title;
  std::string Author;
  std::string Keywords;
  std::string Subject;
  // The /CreationDate day as yyyymmdd; empty for today's local date. Set it to make whole files
  // reproducible.
  std::string CreationDate;
  // Every run drawn with embedded subsets of the faces it was measured in, none in the standard
  // fonts that each reader stands in for with a face of its own, and the information repeated as
  // XMP metadata: the file looks the same in every reader.
  bool EmbedFonts = false;
  // Streams compressed, objects gathered in object streams, a cross-reference stream: a PDF 1.5
  // file several times smaller. Off, the file is the uncompressed PDF 1.2 one.
  bool Compress = true;
  // Tagged PDF: a structure tree that gives every line, table, picture and link its element in
  // reading order, for screen readers and reflowing viewers, and the document's language.
  bool Tagged = false;
  // The document's language as a BCP 47 tag ("en-GB"); empty for "en". Written in tagged files.
  std::string Language;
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
    {"embedfonts", TOptionKind::okYesNo, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::EmbedFonts>},
    {"compress", TOptionKind::okYesNo, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Compress>},
    {"tagged", TOptionKind::okYesNo, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Tagged>},
    {"language", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Language>},
};

}  // namespace velto
