/* The floor of a format: writing the same bytes as our files, each with one large write.
 * floor_write SRCDIR DSTDIR reads every regular file of SRCDIR into memory, then, timed, creates
 * each in DSTDIR and writes it with one write. */
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "peer_common.h"

typedef struct {
  char name[512];
  char* bytes;
  size_t size;
} file_copy;

int main(int argc, char** argv) {
  if (argc != 3) return fprintf(stderr, "usage: floor_write SRCDIR DSTDIR\n"), 2;
  DIR* dir = opendir(argv[1]);
  if (!dir) return perror(argv[1]), 1;
  size_t count = 0, capacity = 64;
  file_copy* files = malloc(capacity * sizeof *files);
  struct dirent* e;
  char path[4096];
  while ((e = readdir(dir))) {
    snprintf(path, sizeof path, "%s/%s", argv[1], e->d_name);
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (count == capacity) files = realloc(files, (capacity *= 2) * sizeof *files);
    file_copy* f = &files[count++];
    snprintf(f->name, sizeof f->name, "%s", e->d_name);
    f->size = (size_t)st.st_size;
    f->bytes = malloc(f->size ? f->size : 1);
    FILE* in = fopen(path, "rb");
    if (!in || fread(f->bytes, 1, f->size, in) != f->size) return perror(path), 1;
    fclose(in);
  }
  closedir(dir);
  const double start = peer_now();
  for (size_t i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/%s", argv[2], files[i].name);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, files[i].bytes, files[i].size) != (ssize_t)files[i].size || close(fd) != 0)
      return perror(path), 1;
  }
  peer_report(start);
  for (size_t i = 0; i < count; ++i) free(files[i].bytes);
  free(files);
  return 0;
}
