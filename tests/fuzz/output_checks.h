// What the export fuzz targets check of every file a writer says it wrote: that it is a valid file
// of its format, as its readers take it, and that it holds the texts of the runs it was given. The
// expectations are worked out here from the recording's texts and the formats' own rules, never
// from the writers' code, so that a fault in a writer cannot move them.
//
// Each check returns an empty text when the file holds, and otherwise what is wrong and where (a
// byte offset into the file), for the fuzz target to print before it stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto::fuzz {

// PDF: every in-use cross-reference entry points at "N G obj" of its own object; the trailer's
// /Size is the number of entries; every stream's /Length (direct, or an indirect object) is the
// number of bytes between the end of line after "stream" and the end of line before "endstream";
// startxref points at "xref" and the file ends with "%%EOF".
std::string CheckPDF(std::string_view File);

// A web page (HTML or CSS2): only the elements our pages use, each opened and closed in order (TR
// and TD may be left open, as HTML allows, until the next row or cell or the table's end; META
// and BR have no end); attribute values quoted, or unquoted without quotes, spaces or angle
// brackets; no raw "<" in text and every "&" starting a known entity or a numeric reference to a
// character; no NUL, and no other control character but tab, CR and LF, except in text where the
// runs themselves hold it (ControlsInTexts: the pages write a run's text as it stands).
// HostHTML: the title and link texts as the pages write them (HostHTMLText), the host's own HTML,
// which the check passes over where text may stand: they are as valid as the host made them.
std::string CheckWebPage(std::string_view Page, std::string_view ControlsInTexts,
                         const std::vector<std::string>& HostHTML);

// RTF: one group, its braces balanced (a "\{" or "\}" is text), ending the file but for line
// ends; no control byte but CR and LF; every "\'" followed by two hexadecimal digits and every
// "\u" by a signed 16-bit number and its "?".
std::string CheckRTF(std::string_view Document);

// BIFF4 worksheet (xls): records of a type and a length that add up exactly to the file, every
// type one the writer uses, BOF first and EOF last, each LABEL's text length inside its record.
// Labels receives each LABEL's text.
std::string CheckBIFF4(std::string_view File, std::vector<std::string>& Labels);

// WK1 (Quattro false) or WQ1 (Quattro true) worksheet, likewise: records adding up to the file,
// BOF (with the format's version) first and EOF last, each LABEL a "'" label whose text ends with
// the record (a zero byte in WK1, its length byte in WQ1).
std::string CheckLotus(std::string_view File, bool Quattro, std::vector<std::string>& Labels);

// XLSX: a zip archive whose every part is well-formed XML. CellTexts receives the text of every
// <t> element of the worksheets and the shared strings, as a reader reads it: the _xHHHH_ escapes
// (which the format has for the characters XML cannot hold) decoded.
std::string CheckWorkbook(std::string_view Zip, std::vector<std::string>& CellTexts);

// Page pictures, each of Width x Height pixels: BMP (file and pixel data sizes from the header's
// dimensions and depth), PNG (chunks and their CRCs, IHDR first and IEND last, the image data
// inflating to exactly the rows the header gives) and JPEG (segments adding up, a baseline or
// progressive frame of the size, entropy-coded data up to EOI).
std::string CheckBMP(std::string_view File, std::int32_t Width, std::int32_t Height);
std::string CheckPNG(std::string_view File, std::int32_t Width, std::int32_t Height);
std::string CheckJPEG(std::string_view File, std::int32_t Width, std::int32_t Height);

// The pixels of a paper of Tenths tenths of a millimetre at 96 pixels per inch, rounded.
std::int32_t PaperPixels(std::int32_t Tenths);

// A run's UTF-8 text as each format writes it:
// - the web pages: Windows-1252, with &amp; &lt; &gt; for & < >, and a numeric reference (&#x141;)
//   for each character beyond Windows-1252; NUL and C1 controls as "?";
std::string WebText(std::string_view Utf8);
// - RTF: each line of the text (a line break becomes "\line" and a new paragraph's tabs), in
//   Windows-1252, "\\", "\{" and "\}" for the three, "\'hh" for a control byte, "\uN?" for each
//   UTF-16 unit beyond Windows-1252;
// - the host's HTML of the web pages' title and link texts: as it stands, in Windows-1252, with a
//   numeric reference for each character beyond it;
std::string HostHTMLText(std::string_view Utf8);
std::vector<std::string> RTFTextLines(std::string_view Utf8);
// - XLS, WK1 and WQ1 labels: Windows-1252 with "?" for each character beyond it, CR LF as a space,
//   at most MaxBytes bytes;
std::string SheetText(std::string_view Utf8, std::size_t MaxBytes);
// - the workbook's cells as a reader reads them (CheckWorkbook decodes the _xHHHH_ escapes): CR LF
//   as a space, U+FFFE, U+FFFF, NUL and C1 controls as "?", at most 32,767 characters.
std::string WorkbookText(std::string_view Utf8);

// The first of Expected not found in Output, quoted, or empty when every one is there.
std::string MissingText(std::string_view Output, const std::vector<std::string>& Expected);

// What a job was given, for CheckExport.
struct TExportGiven {
  std::vector<std::string> Texts;     // every run's text, in UTF-8
  std::string Controls;               // the control bytes the texts and options hold
  std::vector<std::string> HostHTML;  // the web pages' title and link texts as written
  std::int32_t PaperWidth = 2100;     // tenths of a millimetre
  std::int32_t PaperHeight = 2970;
  bool NumbersOn = false;  // the worksheet options may make a text a number or date cell
};

// Every file Files that a job of the writer FilterName ("HTML File") wrote, checked as above for
// its format, and every run's text found as the format holds it (a sheet's as one cell's whole
// text; not for PDF, whose texts are glyphs). Empty when all holds, else the file and what is wrong.
std::string CheckExport(std::string_view FilterName, const std::vector<std::string>& Files,
                        const TExportGiven& Given);

}  // namespace velto::fuzz
