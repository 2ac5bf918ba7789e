/* cairo's image surface drawing the ledger's pages at 96 pixels per inch, each saved as we save
 * ours: peer_cairo_image bmp|jpeg OUTDIR PAGES. BMP is 24 bits, bottom-up rows padded to four
 * bytes, written through a buffered stream; JPEG is libjpeg at quality 90, baseline, 4:2:0 (its
 * defaults), compressed in memory and written in one go. */
#include <cairo.h>
#include <stdint.h>
#include <string.h>

#include "peer_common.h"
/* jpeglib.h needs size_t and FILE declared before it. */
#include <jpeglib.h>

/* Fractions of a pixel are dropped: 210 mm * 96 / 25.4 = 793.7 and 297 mm * 96 / 25.4 = 1122.5. */
enum { WIDTH = 793, HEIGHT = 1122 }; /* A4 at 96 pixels per inch, as our pages */

/* Stores V in little-endian order, as BMP headers need, whatever the machine's order: 3780
   (0x0EC4) becomes C4 0E 00 00. */
static void put32(unsigned char* P, uint32_t V) {
  P[0] = V & 0xFF, P[1] = (V >> 8) & 0xFF, P[2] = (V >> 16) & 0xFF, P[3] = V >> 24;
}

/* Builds the header by hand, then converts and writes one row at a time, so no second copy of the
   whole page is needed. */
static void save_bmp(cairo_surface_t* Surface, const char* Name) {
  const unsigned char* data = cairo_image_surface_get_data(Surface);
  const int stride = cairo_image_surface_get_stride(Surface);
  /* 793 * 3 = 2379 bytes rounded up to 2380, which makes 2380 * 1122 = 2670360 bytes of pixels
     after the 54 of the header. */
  const uint32_t rowBytes = (WIDTH * 3 + 3) & ~3u;
  unsigned char head[54] = {'B', 'M'};
  put32(head + 2, 54 + rowBytes * HEIGHT);
  put32(head + 10, 54);
  put32(head + 14, 40);
  put32(head + 18, WIDTH);
  /* A positive height declares the rows bottom-up, which the descending loop below must match. */
  put32(head + 22, HEIGHT);
  head[26] = 1, head[28] = 24;
  put32(head + 34, rowBytes * HEIGHT);
  /* Pixels per metre across, then down: 96 / 0.0254 is about 3780. */
  put32(head + 38, 3780);
  put32(head + 42, 3780);
  FILE* f = fopen(Name, "wb");
  /* The comma expression prints the reason first and then yields 1 as the exit status. */
  if (!f) exit((perror(Name), 1));
  fwrite(head, 1, sizeof head, f);
  unsigned char row[WIDTH * 3 + 4];
  /* The pixel loop sets 2379 bytes, so the padding byte at the end keeps this zero. */
  memset(row, 0, sizeof row);
  for (int y = HEIGHT - 1; y >= 0; --y) {
    /* The stride counts bytes, so it is applied before the cast. Each pixel is a 32-bit word in
       the machine's order, with blue in its low byte, hence the shifts instead of byte offsets. */
    const uint32_t* p = (const uint32_t*)(data + (size_t)y * stride);
    for (int x = 0; x < WIDTH; ++x) {
      row[3 * x] = p[x] & 0xFF, row[3 * x + 1] = (p[x] >> 8) & 0xFF, row[3 * x + 2] = (p[x] >> 16) & 0xFF;
    }
    fwrite(row, 1, rowBytes, f);
  }
  if (fclose(f) != 0) exit((perror(Name), 1));
}

static void save_jpeg(cairo_surface_t* Surface, const char* Name) {
  const unsigned char* data = cairo_image_surface_get_data(Surface);
  const int stride = cairo_image_surface_get_stride(Surface);
  /* Static because its 2669238 bytes are a lot for a stack. Each call overwrites it, so two calls
     must not run at once. */
  static unsigned char rgb[WIDTH * HEIGHT * 3];
  for (int y = 0; y < HEIGHT; ++y) {
    const uint32_t* p = (const uint32_t*)(data + (size_t)y * stride);
    unsigned char* o = rgb + (size_t)y * WIDTH * 3;
    for (int x = 0; x < WIDTH; ++x)
      o[3 * x] = (p[x] >> 16) & 0xFF, o[3 * x + 1] = (p[x] >> 8) & 0xFF, o[3 * x + 2] = p[x] & 0xFF;
  }
  struct jpeg_compress_struct info;
  struct jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = NULL;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  /* The colour space has to be set before jpeg_set_defaults, which derives its settings from it. */
  info.image_width = WIDTH, info.image_height = HEIGHT, info.input_components = 3,
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb + (size_t)info.next_scanline * WIDTH * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  FILE* f = fopen(Name, "wb");
  /* fclose is part of the test because buffered bytes may reach the disk only there. The buffer
     from the library is released after the write. */
  if (!f || fwrite(out, 1, size, f) != size || fclose(f) != 0) exit((perror(Name), 1));
  free(out);
}

int main(int argc, char** argv) {
  /* strcmp gives zero on a match, so the inner test holds only when the word is neither bmp nor
     jpeg. */
  if (argc != 4 || (strcmp(argv[1], "bmp") && strcmp(argv[1], "jpeg")))
    return fprintf(stderr, "usage: peer_cairo_image bmp|jpeg OUTDIR PAGES\n"), 2;
  const int jpeg = strcmp(argv[1], "jpeg") == 0;
  const int pages = atoi(argv[3]);
  ledger_run* runs = peer_runs(pages);
  const double start = peer_now();
  const double scale = 96.0 / 254.0; /* tenths of a millimetre to pixels */
  /* One surface and one context serve all the pages, which is why each page starts by painting
     over the last. */
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT);
  cairo_t* cr = cairo_create(surface);
  cairo_scaled_font_t* fonts[LEDGER_FONTS];
  cairo_font_extents_t extents[LEDGER_FONTS];
  for (int f = 0; f < LEDGER_FONTS; ++f) {
    const ledger_font* lf = &LEDGER_FONT_TABLE[f];
    cairo_select_font_face(cr, lf->name, CAIRO_FONT_SLANT_NORMAL,
                           lf->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    /* Points to pixels: 9 points become 12. */
    cairo_set_font_size(cr, lf->size * 96.0 / 72.0);
    /* The context owns the font it returns and lets go of it when another is selected, so a
       reference is taken here and given back after the last page. */
    fonts[f] = cairo_scaled_font_reference(cairo_get_scaled_font(cr));
    cairo_scaled_font_extents(fonts[f], &extents[f]);
  }
  char name[4096];
  for (int p = 0; p < pages; ++p) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const ledger_run* r = runs + (size_t)p * LEDGER_RUNS_PER_PAGE;
    for (int i = 0; i < LEDGER_RUNS_PER_PAGE; ++i) {
      const ledger_font* lf = &LEDGER_FONT_TABLE[r[i].font];
      cairo_set_scaled_font(cr, fonts[r[i].font]);
      cairo_text_extents_t te;
      /* The advance width is the width of the background band drawn below. */
      cairo_text_extents(cr, r[i].text, &te);
      /* Like our pictures (and the engine's frames), every run starts at its anchor. */
      const double x = r[i].x * scale;
      const double y = r[i].y * scale;
      /* White is the colour of the paper already, so only other backgrounds are filled, and before
         the text, which would otherwise be covered. */
      if (r[i].background != 0xFFFFFF) {
        cairo_set_source_rgb(cr, peer_red(r[i].background), peer_green(r[i].background),
                             peer_blue(r[i].background));
        cairo_rectangle(cr, x, y, te.x_advance, extents[r[i].font].height);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, peer_red(lf->rgb), peer_green(lf->rgb), peer_blue(lf->rgb));
      /* y is the top of the run, while cairo places text by its baseline, one ascent lower. */
      cairo_move_to(cr, x, y + extents[r[i].font].ascent);
      cairo_show_text(cr, r[i].text);
    }
    /* Pending drawing must reach the pixels before the save functions read them directly. */
    cairo_surface_flush(surface);
    snprintf(name, sizeof name, "%s/IMG%04d.%s", argv[2], p + 1, jpeg ? "JPG" : "BMP");
    if (jpeg)
      save_jpeg(surface, name);
    else
      save_bmp(surface, name);
  }
  for (int f = 0; f < LEDGER_FONTS; ++f) cairo_scaled_font_destroy(fonts[f]);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  peer_report(start);
  free(runs);
  return 0;
}
