// The parts of an RTF document that are not text runs: lines and boxes as drawing objects,
// pictures as picture frames holding the PNG or JPEG file, each placed on its page; the bookmark
// of a page; and the instruction of a hyperlink field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/report_item.h"
#include <velto/picture.h>

namespace velto::rtf {

// A drawing of a page as the document's shape holds it.
struct TShape {
  TReportItemType Type = riLine;  // riLine, riShape or riImage
  TReportDrawing Drawing;
  std::int32_t Order = 0;   // drawing order on its page: also the shapes' stacking
  bool BehindText = false;  // under the text of its page, which was drawn over it
};

// Writes Shape's group to Out, in pieces: a picture's hex digits come in lines of 128.
void WriteShape(const TShape& Shape, const std::function<void(std::string_view)>& Out);

// The name of the bookmark at the start of page Page (from 1).
std::string PageBookmarkName(std::int32_t Page);

// The field instruction of a link, escaped for the document: HYPERLINK with its address in quotes
// (bytes beyond ASCII and quotes percent-encoded, a backslash doubled for the field), or with \l
// and the bookmark of the page it leads to.
std::string HyperlinkInstruction(const TLink& Link);

}  // namespace velto::rtf
