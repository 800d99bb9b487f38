// packwatch-cli: the program's readings for scripts, test labs and EC exploration. Every
// command that needs the EC runs the program's own start-up and shutdown (cli_session.h).
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the EC, a start-up check or a file failed
inline constexpr int kExitUsage = 2;

struct RunOptions {
  // Set by Ctrl+C: `log` and `ec watch` end after the current sample.
  const std::atomic<bool>* stop = nullptr;
  // Colours in `ec watch` (standard output is a terminal).
  bool colour = false;
  // Standard output is a terminal: `ec watch` redraws its page in place.
  bool terminal = false;
  // The local time of a sample; the system's clock when empty.
  std::function<std::tm()> now;
  // Waits between two samples; false when the wait was cut short by a stop. The default sleeps
  // in short slices and watches `stop`.
  std::function<bool(std::chrono::milliseconds)> wait;
};

// Runs one command line (without the program name); returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const RunOptions& options = {});

}  // namespace cli
