/* libxlsxwriter in constant-memory mode writing the ledger: every line a row, every run a text cell
 * in its font, colour, alignment and background: peer_xlsxwriter OUT.xlsx PAGES */
#include <string.h>
#include <xlsxwriter.h>

#include "peer_common.h"

int main(int argc, char** argv) {
  if (argc != 3) return fprintf(stderr, "usage: peer_xlsxwriter OUT.xlsx PAGES\n"), 2;
  const int pages = atoi(argv[2]);
  ledger_run* runs = peer_runs(pages);
  const double start = peer_now();
  lxw_workbook_options options;
  memset(&options, 0, sizeof options);
  /* In this mode a row is written out once a later one begins, so cells must come in row order;
     the loops below go page by page and line by line. */
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(argv[1], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
  /* Indexed by a run's align value: left, right, center. */
  static const uint8_t aligns[] = {LXW_ALIGN_LEFT, LXW_ALIGN_RIGHT, LXW_ALIGN_CENTER};
  /* Formats are made on first use and then shared by font, alignment and whether there is a
     background. The colour itself is not in the key: the first banded run sets it for later ones
     with the same font and alignment. */
  lxw_format* formats[LEDGER_FONTS][3][2] = {{{0}}};
  for (int p = 0; p < pages; ++p) {
    const ledger_run* r = runs + (size_t)p * LEDGER_RUNS_PER_PAGE;
    for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i) {
      /* White counts as no background, so those cells get no fill. */
      const int band = r[i].background != 0xFFFFFF;
      lxw_format** format = &formats[r[i].font][r[i].align][band];
      if (!*format) {
        const ledger_font* lf = &LEDGER_FONT_TABLE[r[i].font];
        *format = workbook_add_format(book);
        format_set_font_name(*format, lf->name);
        format_set_font_size(*format, lf->size);
        if (lf->bold) format_set_bold(*format);
        format_set_font_color(*format, lf->rgb);
        format_set_align(*format, aligns[r[i].align]);
        if (band) format_set_bg_color(*format, r[i].background);
      }
      /* The pages follow each other down one sheet: page p starts at row p * LEDGER_LINES, and the
         run's index gives the line and column within it. */
      worksheet_write_string(sheet, (lxw_row_t)(p * LEDGER_LINES + i / LEDGER_COLUMNS),
                             (lxw_col_t)(i % LEDGER_COLUMNS), r[i].text, *format);
    }
  }
  /* Closing assembles the file and frees the workbook with its formats, so it belongs inside the
     measured time. */
  if (workbook_close(book) != LXW_NO_ERROR) return fprintf(stderr, "libxlsxwriter failed\n"), 1;
  peer_report(start);
  free(runs);
  return 0;
}
