/* libharu placing the ledger's runs in the standard fonts: peer_hpdf OUT.pdf PAGES [compress]
 * (with "compress" its streams compressed, libharu's HPDF_COMP_ALL) */
#include <hpdf.h>
#include <string.h>

#include "peer_common.h"

/* Ends the program at the first libharu error, which is why the calls in main do not look at their
   results. */
static void on_error(HPDF_STATUS Error, HPDF_STATUS Detail, void* Data) {
  (void)Data;
  fprintf(stderr, "libharu error %04X, detail %u\n", (unsigned)Error, (unsigned)Detail);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "compress") == 0))
    return fprintf(stderr, "usage: peer_hpdf OUT.pdf PAGES [compress]\n"), 2;
  const int pages = atoi(argv[2]);
  ledger_run* runs = peer_runs(pages);
  const double start = peer_now();
  HPDF_Doc pdf = HPDF_New(on_error, NULL);
  HPDF_SetCompressionMode(pdf, argc == 4 ? HPDF_COMP_ALL : HPDF_COMP_NONE);
  HPDF_Font fonts[LEDGER_FONTS];
  for (int f = 0; f < LEDGER_FONTS; ++f)
    fonts[f] = HPDF_GetFont(pdf, LEDGER_FONT_TABLE[f].base14, "WinAnsiEncoding");
  /* PDF units are points, 72 to the inch, and an inch is 254 tenths of a millimetre: 2100 becomes
     about 595.28 and 2970 about 841.89. */
  const double width = LEDGER_PAPER_WIDTH * 72.0 / 254.0, height = LEDGER_PAPER_HEIGHT * 72.0 / 254.0;
  for (int p = 0; p < pages; ++p) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(page, (HPDF_REAL)width);
    HPDF_Page_SetHeight(page, (HPDF_REAL)height);
    HPDF_Page_BeginText(page);
    const ledger_run* r = runs + (size_t)p * LEDGER_RUNS_PER_PAGE;
    for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i) {
      const ledger_font* lf = &LEDGER_FONT_TABLE[r[i].font];
      HPDF_Font font = fonts[r[i].font];
      HPDF_Page_SetFontAndSize(page, font, (HPDF_REAL)lf->size);
      HPDF_Page_SetRGBFill(page, (HPDF_REAL)peer_red(lf->rgb), (HPDF_REAL)peer_green(lf->rgb),
                           (HPDF_REAL)peer_blue(lf->rgb));
      double x = r[i].x * 72.0 / 254.0;
      if (r[i].align != LEDGER_LEFT) {
        /* The width is measured with the page's current font and size, so HPDF_Page_SetFontAndSize
           has to come first. */
        const double w = HPDF_Page_TextWidth(page, r[i].text);
        /* A right-aligned run at 1650 ends at (1650 - 20) * 72 / 254, about 462.05 points, and
           starts its own width before that; a centred one starts half its width before x. */
        x = r[i].align == LEDGER_RIGHT ? (r[i].x - LEDGER_RIGHT_GAP) * 72.0 / 254.0 - w : x - w / 2;
      }
      /* A run's y is the top of its text, measured down the page, while PDF places the baseline,
         measured up from the bottom. The ascent, in thousandths of the font size, bridges the two. */
      const double ascent = HPDF_Font_GetAscent(font) * lf->size / 1000.0;
      HPDF_Page_TextOut(page, (HPDF_REAL)x, (HPDF_REAL)(height - r[i].y * 72.0 / 254.0 - ascent), r[i].text);
    }
    HPDF_Page_EndText(page);
  }
  HPDF_SaveToFile(pdf, argv[1]);
  HPDF_Free(pdf);
  peer_report(start);
  free(runs);
  return 0;
}
