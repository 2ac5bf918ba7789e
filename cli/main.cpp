#include "cli/export_command.h"

#ifdef VELTO_JEMALLOC
// jemalloc's settings, read when the process starts: large blocks on transparent huge pages, so
// that the big blocks of a long job need a few hundred page faults instead of thousands; and one
// arena for every thread, so that each thread that reads or draws pages does not fault in huge
// pages of its own (on 15 threads: the PDF command 0.107 s against 0.117 s, reading a document
// alone 0.050 s against 0.061 s; one thread and the page images alike).
extern "C" {
const char* malloc_conf = "narenas:1,thp:always,metadata_thp:auto";
}
#endif

int main(int argc, char** argv) { return velto::RunVeltoExport(argc, argv); }
