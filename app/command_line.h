// The program's command line, read before any window system is touched: --help and --version
// print and end the program without a display; the program takes no other argument.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Reads the arguments (without the program name). Returns the exit status when the program is
// to end here (0 after --help or --version, 2 with one line on `err` for anything else), or
// nothing when the window is to start.
std::optional<int> ReadCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err);

}  // namespace app
