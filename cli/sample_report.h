// The built-in sample report: a small sales report of several pages, as a recording document.
#pragma once

#include <string_view>

namespace velto {

// The recording, in the document form. It uses Arial, Times New Roman and Courier New in several
// sizes and styles, coloured text and backgrounds (a system colour among them), left, right and
// centred runs, texts with &, <, quotes and characters beyond ASCII (é, €), a page without runs, a
// logo with transparency, column rules, bands behind headings, a framed total and links.
std::string_view SampleReport();

}  // namespace velto
