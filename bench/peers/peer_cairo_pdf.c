/* cairo's PDF surface placing the ledger's runs in the same faces: peer_cairo_pdf OUT.pdf PAGES */
#include <cairo-pdf.h>
#include <cairo.h>

#include "peer_common.h"

int main(int argc, char** argv) {
  if (argc != 3) return fprintf(stderr, "usage: peer_cairo_pdf OUT.pdf PAGES\n"), 2;
  const int pages = atoi(argv[2]);
  ledger_run* runs = peer_runs(pages);
  const double start = peer_now();
  /* Tenths of a millimetre to points, 254 and 72 to the inch: 2100 becomes about 595.3. */
  const double width = LEDGER_PAPER_WIDTH * 72.0 / 254.0, height = LEDGER_PAPER_HEIGHT * 72.0 / 254.0;
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[1], width, height);
  cairo_t* cr = cairo_create(surface);
  /* One scaled font per ledger font, made once: the fastest way through cairo's text API. */
  cairo_scaled_font_t* fonts[LEDGER_FONTS];
  cairo_font_extents_t extents[LEDGER_FONTS];
  for (int f = 0; f < LEDGER_FONTS; ++f) {
    const ledger_font* lf = &LEDGER_FONT_TABLE[f];
    cairo_select_font_face(cr, lf->name, CAIRO_FONT_SLANT_NORMAL,
                           lf->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    /* The surface's unit is the point, so the size needs no conversion, unlike the positions. */
    cairo_set_font_size(cr, lf->size);
    /* The reference keeps the font alive once the context selects the next one; it is released
       after the last page. */
    fonts[f] = cairo_scaled_font_reference(cairo_get_scaled_font(cr));
    cairo_scaled_font_extents(fonts[f], &extents[f]);
  }
  for (int p = 0; p < pages; ++p) {
    const ledger_run* r = runs + (size_t)p * LEDGER_RUNS_PER_PAGE;
    for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i) {
      const ledger_font* lf = &LEDGER_FONT_TABLE[r[i].font];
      cairo_set_scaled_font(cr, fonts[r[i].font]);
      cairo_set_source_rgb(cr, peer_red(lf->rgb), peer_green(lf->rgb), peer_blue(lf->rgb));
      double x = r[i].x * 72.0 / 254.0;
      /* Left runs start at their anchor and need no measuring. Right runs end LEDGER_RIGHT_GAP
         before it, and centred runs lie half on each side: an anchor of 1270 is 360 points, so a
         text 40 points wide starts at 340. */
      if (r[i].align != LEDGER_LEFT) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, r[i].text, &te);
        x = r[i].align == LEDGER_RIGHT ? (r[i].x - LEDGER_RIGHT_GAP) * 72.0 / 254.0 - te.x_advance
                                       : x - te.x_advance / 2;
      }
      /* The run's y is its top edge, so the ascent is added to reach the baseline. */
      cairo_move_to(cr, x, r[i].y * 72.0 / 254.0 + extents[r[i].font].ascent);
      cairo_show_text(cr, r[i].text);
    }
    /* Ends the page and leaves an empty one for the next round, so nothing has to be cleared. */
    cairo_show_page(cr);
  }
  for (int f = 0; f < LEDGER_FONTS; ++f) cairo_scaled_font_destroy(fonts[f]);
  cairo_destroy(cr);
  /* Writes the rest of the document, which must happen before the status is read and the clock
     stops. The drawing calls return no status; the surface keeps an error until this one check. */
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "cairo: %s\n", cairo_status_to_string(cairo_surface_status(surface)));
    return 1;
  }
  cairo_surface_destroy(surface);
  peer_report(start);
  free(runs);
  return 0;
}
