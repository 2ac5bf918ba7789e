// What the workbook fuzz target checks of every file it writes: a zip archive whose every part is
// well-formed XML, as every reader of the format needs it (LibreOffice and gnumeric stop at the
// first character XML cannot hold, and the cells after it are lost).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velto::fuzz {

struct TZipPart {
  std::string Name;
  std::string Bytes;  // inflated
};

// The parts of the zip archive Zip, from its central directory, each stored or deflated. Empty, with
// Error saying why, when Zip is not such an archive or a part does not inflate to its size.
std::vector<TZipPart> ReadZipParts(std::string_view Zip, std::string& Error);

// Whether Xml is a well-formed XML 1.0 document, by expat; Error gives expat's message and place.
bool IsWellFormedXML(std::string_view Xml, std::string& Error);

}  // namespace velto::fuzz
