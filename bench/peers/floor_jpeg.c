/* The encoder's own time on our pixels: floor_jpeg BMPDIR OUTDIR reads our 24-bit page bitmaps
 * (the same pages as the JPEG export, drawn the same way) into memory, then, timed, compresses each
 * with libjpeg at quality 90, baseline, 4:2:0, into memory and writes it with one write. */
#include <dirent.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include "peer_common.h"
/* jpeglib.h needs size_t and FILE declared before it. */
#include <jpeglib.h>

/* One decoded page: name is the output file's name, and rgb holds the rows top-down, three bytes a
   pixel without padding, as the encoder takes them. */
typedef struct {
  char name[512];
  unsigned char* rgb;
  int width, height;
} picture;

/* Reads a little-endian number whatever the machine's byte order: 19 03 00 00 (hex) gives 793. The
   cast keeps the top byte from being shifted into an int's sign bit. */
static uint32_t get32(const unsigned char* P) { return P[0] | P[1] << 8 | P[2] << 16 | (uint32_t)P[3] << 24; }

int main(int argc, char** argv) {
  if (argc != 3) return fprintf(stderr, "usage: floor_jpeg BMPDIR OUTDIR\n"), 2;
  DIR* dir = opendir(argv[1]);
  if (!dir) return perror(argv[1]), 1;
  size_t count = 0, capacity = 64;
  picture* pictures = malloc(capacity * sizeof *pictures);
  struct dirent* e;
  char path[4096];
  while ((e = readdir(dir))) {
    const size_t n = strlen(e->d_name);
    /* The length test comes first, as the suffix pointer would otherwise start before the name. */
    if (n < 4 || strcasecmp(e->d_name + n - 4, ".bmp")) continue;
    snprintf(path, sizeof path, "%s/%s", argv[1], e->d_name);
    FILE* in = fopen(path, "rb");
    /* The 14-byte file header and the 40-byte information header of a BMP. */
    unsigned char head[54];
    if (!in || fread(head, 1, 54, in) != 54) return perror(path), 1;
    if (head[28] != 24) return fprintf(stderr, "%s: not a 24-bit bitmap\n", path), 1;
    /* p is taken only after this, since growing may move the array. */
    if (count == capacity) pictures = realloc(pictures, (capacity *= 2) * sizeof *pictures);
    picture* p = &pictures[count++];
    /* The precision cuts the extension off: IMG0001.BMP has n = 11, so 7 characters stay and the
       result is IMG0001.JPG. */
    snprintf(p->name, sizeof p->name, "%.*s.JPG", (int)(n - 4), e->d_name);
    p->width = (int)get32(head + 18), p->height = (int)get32(head + 22);
    /* BMP rows are padded to a multiple of four bytes: 793 pixels take 2379 bytes, stored as 2380. */
    const size_t stride = ((size_t)p->width * 3 + 3) & ~(size_t)3;
    unsigned char* row = malloc(stride);
    p->rgb = malloc((size_t)p->width * p->height * 3);
    fseek(in, (long)get32(head + 10), SEEK_SET);
    /* The file's first row is the bottom one, so filling from the last row upwards turns the
       picture the right way up. */
    for (int y = p->height - 1; y >= 0; --y) {
      if (fread(row, 1, stride, in) != stride) return fprintf(stderr, "%s: short\n", path), 1;
      unsigned char* o = p->rgb + (size_t)y * p->width * 3;
      /* BMP stores blue, green, red; the encoder is told to expect red, green, blue. */
      for (int x = 0; x < p->width; ++x)
        o[3 * x] = row[3 * x + 2], o[3 * x + 1] = row[3 * x + 1], o[3 * x + 2] = row[3 * x];
    }
    free(row);
    fclose(in);
  }
  closedir(dir);
  /* Reading and decoding are over, so the clock covers compressing and writing the output. */
  const double start = peer_now();
  for (size_t i = 0; i < count; ++i) {
    struct jpeg_compress_struct info;
    struct jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = NULL;
    unsigned long size = 0;
    /* The library allocates the output and sets out and size for good only when compression
       finishes; the buffer is then freed here with free. */
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = (JDIMENSION)pictures[i].width, info.image_height = (JDIMENSION)pictures[i].height;
    /* Must precede jpeg_set_defaults, which chooses its settings from the input colour space. */
    info.input_components = 3, info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    /* jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row. */
    while (info.next_scanline < info.image_height) {
      JSAMPROW r = pictures[i].rgb + (size_t)info.next_scanline * pictures[i].width * 3;
      jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    snprintf(path, sizeof path, "%s/%s", argv[2], pictures[i].name);
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(out, 1, size, f) != size || fclose(f) != 0) return perror(path), 1;
    free(out);
  }
  peer_report(start);
  return 0;
}
