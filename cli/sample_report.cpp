/*
 * Holds a recording of four pages, one of them empty, as a JSON document with its fonts, options
 * and one picture. JSON cannot carry raw bytes, so Base64 turns the picture into text, which is
 * put between two raw string literals as the document is assembled. This happens once, in the
 * first call of SampleReport; the finished string stays in a static local, and later calls hand
 * out a view of the same characters. Nothing is read from outside, so the result does not vary.
 */
#include "cli/sample_report.h"

#include <cstdint>
#include <string>

namespace velto {

namespace {

// The logo of the sample report: a PNG of 96 x 48 pixels in 8 colours, its background transparent
// (a palette with a tRNS chunk), so that the band and paper behind it show through in every format.
constexpr unsigned char Logo[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x30, 0x04, 0x03, 0x00, 0x00, 0x00, 0x1C, 0x38, 0x62, 0xFC, 0x00,
    0x00, 0x00, 0x1E, 0x50, 0x4C, 0x54, 0x45, 0x00, 0x00, 0x00, 0x1F, 0x3A, 0x60, 0xFF, 0xFF, 0xFF, 0xE6,
    0x8C, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x05, 0xE6, 0xF1, 0x8C, 0x00, 0x00, 0x00, 0x0A, 0x74, 0x52, 0x4E, 0x53, 0x00, 0xFF,
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x30, 0xB4, 0x4A, 0x0A, 0x00, 0x00, 0x00, 0xA1, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xDA, 0xCD, 0xD6, 0x4B, 0x0E, 0x80, 0x20, 0x0C, 0x04, 0x50, 0xB9, 0x01, 0xE5,
    0x06, 0xE5, 0x04, 0x26, 0xDE, 0xFF, 0x6E, 0x6A, 0x88, 0x52, 0xBF, 0x30, 0xE8, 0x18, 0xBB, 0x72, 0xC1,
    0x4B, 0x07, 0x3F, 0xD4, 0xAE, 0xFB, 0xA4, 0x64, 0x57, 0xE8, 0xFA, 0x92, 0x70, 0x47, 0xE0, 0xC1, 0x06,
    0xF7, 0x2D, 0xDC, 0x19, 0xF0, 0x6F, 0x02, 0x11, 0x30, 0xD3, 0x4F, 0x41, 0x9C, 0x2A, 0x2D, 0x0C, 0xD3,
    0x95, 0x12, 0xC0, 0xB2, 0x2C, 0xD3, 0x8B, 0xAC, 0xBE, 0x15, 0x88, 0x05, 0x5A, 0x09, 0xE2, 0xA6, 0x55,
    0x09, 0x04, 0x03, 0x84, 0x06, 0xD4, 0xDE, 0xDF, 0x12, 0x90, 0x0C, 0xB4, 0xEE, 0xD5, 0x80, 0x41, 0x0A,
    0xBF, 0x6E, 0x81, 0x00, 0x52, 0x98, 0x35, 0x51, 0x13, 0x18, 0x36, 0xD5, 0x3F, 0x06, 0x73, 0xFC, 0xBC,
    0x05, 0x06, 0x90, 0x04, 0x14, 0x02, 0x91, 0x0B, 0x42, 0xCC, 0x5F, 0x76, 0xD5, 0x31, 0x03, 0x03, 0xB1,
    0x89, 0x38, 0xC0, 0x3C, 0x05, 0x12, 0xA8, 0x3D, 0x5B, 0xF9, 0x13, 0x08, 0x1E, 0x8A, 0xF8, 0xD8, 0x85,
    0x07, 0x3B, 0xFE, 0xEB, 0xC0, 0xAD, 0x11, 0xD9, 0x26, 0x68, 0x6B, 0x1F, 0x9E, 0xE1, 0xBE, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

// Encodes Size bytes as standard Base64: each group of three bytes becomes four characters, and a
// short last group is padded with =. The bytes 1, 2, 3 give "AQID", 1, 2 give "AQI=" and 1 alone
// gives "AQ==". Size 0 gives an empty string. No line breaks are put in, since a JSON string must
// not hold a raw one. The caller must pass the true length, as sizeof gives it for an array.
std::string Base64(const unsigned char* Bytes, std::size_t Size) {
  // A character's position is the value it stands for, so the order must not change: A is 0, a is
  // 26, the digit 0 is 52, + is 62 and / is 63. None of them needs escaping in a JSON string.
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  // The last turn may find only one or two bytes: with Size 4 the turns start at 0 and 3, and the
  // second has a single byte.
  for (std::size_t i = 0; i < Size; i += 3) {
    // Packs the group into the low 24 bits, first byte highest: 1, 2, 3 make 0x010203. A byte past
    // the end is not read and counts as zero, so 1 alone makes 0x010000. The brackets around each
    // choice are needed, because ?: binds more loosely than | and would otherwise swallow the rest
    // of the expression.
    const std::uint32_t n = std::uint32_t{Bytes[i]} << 16 |
                            (i + 1 < Size ? std::uint32_t{Bytes[i + 1]} << 8 : 0) |
                            (i + 2 < Size ? Bytes[i + 2] : 0);
    // The top six bits need no mask: n is below 2^24, so n >> 18 is at most 63. For 0x010203 it is
    // 0, hence A.
    s += digits[n >> 18];
    // Written without a test, because it holds the last two bits of the first byte, which is there
    // in every turn. For 0x010203 the value is 16, hence Q.
    s += digits[(n >> 12) & 63];
    // Made of four bits of the second byte and two of the third, so it is needed as soon as there
    // is a second byte. For 0x010203 the shift gives 1032, and 1032 & 63 is 8, hence I.
    s += i + 1 < Size ? digits[(n >> 6) & 63] : '=';
    // These six bits belong to the third byte alone; for 0x010203 they are 3, hence D. The test is
    // on Size and not on the value, so a real zero byte gives A and not padding.
    s += i + 2 < Size ? digits[n & 63] : '=';
  }
  return s;
}

}  // namespace

std::string_view SampleReport() {
  // Page 3 has no runs: it shows how each format treats a page without text. Bands are drawn
  // before the texts on them, so that the texts lie above.
  static const std::string Recording = std::string(R"json({"paper": {"width": 2100, "height": 2970},
 "pictures": {"logo": {"data": ")json") +
                                       Base64(Logo, sizeof Logo) + R"json(", "description": "Velto Trading"}},
 "fonts": {
   "title": {"name": "Times New Roman", "size": 18, "style": ["bold"], "color": "#000080"},
   "subtitle": {"name": "Times New Roman", "size": 11, "style": ["italic"], "color": "#404040"},
   "heading": {"name": "Arial", "size": 10, "style": ["bold"], "color": "#FFFFFF"},
   "body": {"name": "Arial", "size": 10},
   "amount": {"name": "Courier New", "size": 10},
   "subtotal": {"name": "Arial", "size": 10, "style": ["bold"]},
   "total": {"name": "Arial", "size": 10, "style": ["bold", "underline"]},
   "footer": {"name": "Times New Roman", "size": 8, "style": ["italic"], "color": "#808080"},
   "notehead": {"name": "Times New Roman", "size": 14, "style": ["bold", "underline"]},
   "note": {"name": "Times New Roman", "size": 11},
   "small": {"name": "Courier New", "size": 9, "color": "#404040"}
 },
 "options": {"html": {"title": "Velto Trading sales report"}, "pdf": {"title": "Velto Trading sales report", "author": "Velto Trading"}},
 "pages": [
  {"runs": [
    {"kind": "picture", "x": 150, "y": 110, "width": 240, "height": 120, "picture": "logo"},
    {"x": 1050, "y": 150, "text": "Velto Trading — Quarterly Sales", "font": "title", "align": "center"},
    {"x": 1050, "y": 260, "text": "Fourth quarter 2026, all regions", "font": "subtitle", "align": "center"},
    {"kind": "box", "x": 100, "y": 385, "width": 1900, "height": 70, "fill": "#1F3A60"},
    {"x": 150, "y": 400, "text": "Region", "font": "heading", "background": "#1F3A60"},
    {"x": 550, "y": 400, "text": "Product", "font": "heading", "background": "#1F3A60"},
    {"x": 1350, "y": 400, "text": "Units", "font": "heading", "background": "#1F3A60", "align": "right"},
    {"x": 1650, "y": 400, "text": "Price", "font": "heading", "background": "#1F3A60", "align": "right"},
    {"x": 1950, "y": 400, "text": "Revenue", "font": "heading", "background": "#1F3A60", "align": "right"},
    {"x": 150, "y": 470, "text": "North", "font": "body"},
    {"x": 550, "y": 470, "text": "Café & Bar supplies", "font": "body"},
    {"x": 1350, "y": 470, "text": "120", "font": "amount", "align": "right"},
    {"x": 1650, "y": 470, "text": "€ 14.50", "font": "amount", "align": "right"},
    {"x": 1950, "y": 470, "text": "€ 1,740.00", "font": "amount", "align": "right"},
    {"x": 150, "y": 530, "text": "North", "font": "body", "background": "#EEF3FA"},
    {"x": 550, "y": 530, "text": "Paper <A4> 80 g", "font": "body", "background": "#EEF3FA"},
    {"x": 1350, "y": 530, "text": "300", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1650, "y": 530, "text": "€ 4.20", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1950, "y": 530, "text": "€ 1,260.00", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 150, "y": 590, "text": "South", "font": "body"},
    {"x": 550, "y": 590, "text": "Espresso machines", "font": "body"},
    {"x": 1350, "y": 590, "text": "8", "font": "amount", "align": "right"},
    {"x": 1650, "y": 590, "text": "€ 389.00", "font": "amount", "align": "right"},
    {"x": 1950, "y": 590, "text": "€ 3,112.00", "font": "amount", "align": "right"},
    {"x": 150, "y": 650, "text": "South", "font": "body", "background": "#EEF3FA"},
    {"x": 550, "y": 650, "text": "Filters & cups", "font": "body", "background": "#EEF3FA"},
    {"x": 1350, "y": 650, "text": "540", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1650, "y": 650, "text": "€ 0.85", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1950, "y": 650, "text": "€ 459.00", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 150, "y": 710, "text": "East", "font": "body"},
    {"x": 550, "y": 710, "text": "Crème brûlée kits", "font": "body"},
    {"x": 1350, "y": 710, "text": "64", "font": "amount", "align": "right"},
    {"x": 1650, "y": 710, "text": "€ 12.00", "font": "amount", "align": "right"},
    {"x": 1950, "y": 710, "text": "€ 768.00", "font": "amount", "align": "right"},
    {"x": 150, "y": 770, "text": "East", "font": "body", "background": "#EEF3FA"},
    {"x": 550, "y": 770, "text": "Tea \"Earl Grey\"", "font": "body", "background": "#EEF3FA"},
    {"x": 1350, "y": 770, "text": "210", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1650, "y": 770, "text": "€ 3.10", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1950, "y": 770, "text": "€ 651.00", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 150, "y": 830, "text": "West", "font": "body"},
    {"x": 550, "y": 830, "text": "Water filters", "font": "body"},
    {"x": 1350, "y": 830, "text": "95", "font": "amount", "align": "right"},
    {"x": 1650, "y": 830, "text": "€ 22.40", "font": "amount", "align": "right"},
    {"x": 1950, "y": 830, "text": "€ 2,128.00", "font": "amount", "align": "right"},
    {"kind": "line", "x1": 530, "y1": 455, "x2": 530, "y2": 880, "width": 2, "color": "#A0A0A0"},
    {"kind": "line", "x1": 1370, "y1": 455, "x2": 1370, "y2": 880, "width": 2, "color": "#A0A0A0"},
    {"kind": "line", "x1": 1670, "y1": 455, "x2": 1670, "y2": 880, "width": 2, "color": "#A0A0A0"},
    {"kind": "line", "x1": 100, "y1": 895, "x2": 2000, "y2": 895, "width": 4},
    {"x": 550, "y": 910, "text": "Subtotal", "font": "subtotal"},
    {"x": 1950, "y": 910, "text": "€ 10,118.00", "font": "subtotal", "align": "right"},
    {"x": 1950, "y": 1000, "text": "Continued on page 2", "font": "small", "align": "right", "link": {"page": 2}},
    {"x": 1050, "y": 2850, "text": "Page 1", "font": "footer", "align": "center"}
  ]},
  {"runs": [
    {"x": 150, "y": 150, "text": "Velto Trading — Quarterly Sales (continued)", "font": {"name": "Arial", "size": 12, "style": ["bold"], "color": "#000080"}},
    {"x": 1950, "y": 150, "text": "Status: final", "font": "body", "background": 2147483663, "align": "right"},
    {"kind": "box", "x": 100, "y": 285, "width": 1900, "height": 70, "fill": "#1F3A60"},
    {"x": 150, "y": 300, "text": "Region", "font": "heading", "background": "#1F3A60"},
    {"x": 550, "y": 300, "text": "Product", "font": "heading", "background": "#1F3A60"},
    {"x": 1350, "y": 300, "text": "Units", "font": "heading", "background": "#1F3A60", "align": "right"},
    {"x": 1650, "y": 300, "text": "Price", "font": "heading", "background": "#1F3A60", "align": "right"},
    {"x": 1950, "y": 300, "text": "Revenue", "font": "heading", "background": "#1F3A60", "align": "right"},
    {"x": 150, "y": 370, "text": "North", "font": "body"},
    {"x": 550, "y": 370, "text": "Returns", "font": "body"},
    {"x": 1350, "y": 370, "text": "-15", "font": {"name": "Courier New", "size": 10, "color": "#C00000"}, "align": "right"},
    {"x": 1650, "y": 370, "text": "€ 14.50", "font": {"name": "Courier New", "size": 10, "color": "#C00000"}, "align": "right"},
    {"x": 1950, "y": 370, "text": "€ -217.50", "font": {"name": "Courier New", "size": 10, "color": "#C00000"}, "align": "right"},
    {"x": 150, "y": 430, "text": "Central", "font": "body", "background": "#EEF3FA"},
    {"x": 550, "y": 430, "text": "Café tables", "font": "body", "background": "#EEF3FA"},
    {"x": 1350, "y": 430, "text": "12", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1650, "y": 430, "text": "€ 145.00", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 1950, "y": 430, "text": "€ 1,740.00", "font": "amount", "background": "#EEF3FA", "align": "right"},
    {"x": 150, "y": 490, "text": "Central", "font": "body"},
    {"x": 550, "y": 490, "text": "Chairs", "font": "body"},
    {"x": 1350, "y": 490, "text": "48", "font": "amount", "align": "right"},
    {"x": 1650, "y": 490, "text": "€ 39.90", "font": "amount", "align": "right"},
    {"x": 1950, "y": 490, "text": "€ 1,915.20", "font": "amount", "align": "right"},
    {"kind": "box", "x": 500, "y": 565, "width": 1500, "height": 75, "fill": "#FFF2CC", "border": {"width": 4, "color": "#1F3A60"}},
    {"x": 550, "y": 580, "text": "Total", "font": "total", "background": "#FFF2CC"},
    {"x": 1950, "y": 580, "text": "€ 13,555.70", "font": "total", "background": "#FFF2CC", "align": "right"},
    {"x": 550, "y": 680, "text": "Forecast was € 13,000.00", "font": {"name": "Arial", "size": 9, "style": ["strikeout"], "color": "#808080"}},
    {"kind": "line", "x1": 150, "y1": 740, "x2": 1950, "y2": 740, "width": 2, "color": "#808080", "style": "dash"},
    {"x": 150, "y": 760, "text": "Prices include 20% VAT; amounts < 0 are returns.", "font": "small"},
    {"x": 1050, "y": 2850, "text": "Page 2", "font": "footer", "align": "center"}
  ]},
  {"runs": []},
  {"runs": [
    {"x": 150, "y": 150, "text": "Notes", "font": "notehead"},
    {"x": 150, "y": 300, "text": "1. Regions follow the 2026 sales map.", "font": "note"},
    {"x": 150, "y": 370, "text": "2. Amounts are in euro (€) and rounded to cents.", "font": "note"},
    {"x": 150, "y": 440, "text": "3. Ask sales@velto.example for the detailed ledger.", "font": "note", "link": "mailto:sales@velto.example"},
    {"x": 150, "y": 510, "text": "4. Every report: https://velto.example/reports", "font": "note", "link": "https://velto.example/reports"},
    {"x": 1050, "y": 600, "text": "Thank you!", "font": {"name": "Arial", "size": 12, "style": ["italic"], "color": "#008000"}, "align": "center"},
    {"x": 1950, "y": 700, "text": "Printed 22/12/2026", "font": "small", "align": "right"},
    {"kind": "picture", "x": 1890, "y": 2810, "width": 120, "height": 60, "picture": "logo"},
    {"x": 1050, "y": 2850, "text": "Page 4", "font": "footer", "align": "center"}
  ]}
 ]})json";
  // The view points into the static string and so outlives the call; with an ordinary local it
  // would dangle. The language runs the initialisation of a static local once, even when several
  // threads make the first call together. The string is const, so callers can share it without a
  // copy. Within the raw literals a backslash before a quote is the escape of JSON and not of C++,
  // so it must stay in the document.
  return Recording;
}

}  // namespace velto
