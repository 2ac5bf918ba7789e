"""xlwt writing the ledger as an Excel 97 sheet: every line a row, every run a text cell in its font,
colour, alignment and background. Usage: peer_xlwt.py LEDGER.tsv OUT.xls (the table written by
ledger_recording). Prints "work_seconds S", the time after the table is read."""
import sys
import time

import xlwt

FONTS = [("Courier New", 9, False, 0x000000), ("Arial", 10, False, 0x000000), ("Arial", 10, True, 0x000000),
         ("Times New Roman", 12, False, 0x000000), ("Times New Roman", 12, False, 0xC00000)]
ALIGNS = [xlwt.Alignment.HORZ_LEFT, xlwt.Alignment.HORZ_RIGHT, xlwt.Alignment.HORZ_CENTER]


def main():
    table, out = sys.argv[1], sys.argv[2]
    cells = []
    with open(table, encoding="ascii") as f:
        for line in f:
            page, row, col, font, align, _x, _y, background, text = line.rstrip("\n").split("\t")
            cells.append((int(page) * 60 + int(row), int(col), int(font), int(align), background != "FFFFFF", text))
    start = time.perf_counter()
    book = xlwt.Workbook()
    xlwt.add_palette_colour("ledger_red", 0x21)
    book.set_colour_RGB(0x21, 0xC0, 0x00, 0x00)
    xlwt.add_palette_colour("ledger_band", 0x22)
    book.set_colour_RGB(0x22, 0xE0, 0xF0, 0xFF)
    sheet = book.add_sheet("Ledger")
    styles = {}
    for row, col, font, align, band, text in cells:
        style = styles.get((font, align, band))
        if style is None:
            name, size, bold, rgb = FONTS[font]
            style = xlwt.XFStyle()
            style.font = xlwt.Font()
            style.font.name, style.font.height, style.font.bold = name, size * 20, bold
            if rgb:
                style.font.colour_index = 0x21
            style.alignment = xlwt.Alignment()
            style.alignment.horz = ALIGNS[align]
            if band:
                style.pattern = xlwt.Pattern()
                style.pattern.pattern = xlwt.Pattern.SOLID_PATTERN
                style.pattern.pattern_fore_colour = 0x22
            styles[(font, align, band)] = style
        sheet.write(row, col, text, style)
    book.save(out)
    print("work_seconds %.6f" % (time.perf_counter() - start))


main()
