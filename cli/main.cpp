#include "cli/export_command.h"

#ifdef VELTO_JEMALLOC
// jemalloc's settings, read when the process starts: large blocks on transparent huge pages. A
// 33 MB document recording then needs a few hundred page faults instead of eight thousand.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
#endif

int main(int argc, char** argv) { return velto::RunVeltoExport(argc, argv); }
