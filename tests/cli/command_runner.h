// Running velto-export as a program from the tests of the command.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velto::test {

struct TOutcome {
  int Status = -1;
  std::string Out;  // standard output
  std::string Err;  // standard error
};

// Runs velto-export with Args (shell words) in the folder Cwd; Stdin, when given, is a file piped
// in. Prefix, when given, goes in front of the program (another user: "setpriv ..."): that user may
// not reach the build (a clone in a folder only its owner enters, as root's home), so a copy of the
// command and its library in a folder anyone reads is run then.
TOutcome RunExport(const std::string& Args, const std::filesystem::path& Cwd, const std::string& Stdin = {},
                   const std::string& Prefix = {});

// Runs velto-export with Args as RunExport does, its standard error a terminal (a pseudo-terminal
// in raw mode, so its bytes arrive as written): Err holds what the terminal received. With
// OutputToo, standard output is that terminal too (Out stays empty).
TOutcome RunExportOnTerminal(const std::string& Args, const std::filesystem::path& Cwd,
                             bool OutputToo = false);

// The lines of Text, without their line ends.
std::vector<std::string> Lines(const std::string& Text);

}  // namespace velto::test
