// The program's command line, read before any window system is touched: --help and --version
// print and end the program without a display; --machine chooses what the window reads.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Reads the arguments (without the program name). Returns the exit status when the program is
// to end here (0 after --help or --version, 2 with one line on `err` for anything else), or
// nothing when the window is to start; `machine` then holds the value of --machine, if given.
std::optional<int> ReadCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err,
                                   std::optional<std::string>* machine = nullptr);

}  // namespace app
