// packwatch-cli: the program's readings for scripts, test labs and EC exploration. Every
// command that needs the EC runs the program's own start-up and shutdown (cli_session.h).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
// The EC, a start-up check, a file or the output failed; `ec diff`: the dumps differ.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct RunOptions {
  // Set by Ctrl+C: `log` and `ec watch` end after the current sample.
  const std::atomic<bool>* stop = nullptr;
  // Colours in `ec watch` (standard output is a terminal).
  bool colour = false;
  // Standard output is a terminal: `ec watch` redraws its page in place.
  bool terminal = false;
  // The time of a sample as written; the system's clock when empty.
  std::function<std::chrono::system_clock::time_point()> now;
  // The sampling schedule's clock; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  // Waits until `deadline` on the schedule's clock; false when the wait was cut short by a
  // stop. The default sleeps in short slices and watches `stop`.
  std::function<bool(std::chrono::steady_clock::time_point deadline)> waitUntil;
  // Why a write to the output stream failed (an errno value; EPIPE: the reader went away).
  // Without it a failed write counts as a closed pipe.
  std::function<int()> outputError;
};

// Runs one command line (without the program name); returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const RunOptions& options = {});

}  // namespace cli
