#include "cli/export_command.h"

int main(int argc, char** argv) { return velto::RunVeltoExport(argc, argv); }
