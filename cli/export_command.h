// The velto-export command: exports a report recording to the registered formats.
#pragma once

namespace velto {

// Runs the command with its arguments and returns its exit status: 0 when every export succeeded,
// 1 when an export failed, 2 for bad usage or bad input.
int RunVeltoExport(int argc, char** argv);

}  // namespace velto
