// What every command shares: its arguments, checked before anything is touched; its output,
// whose failed writes end the command with one line; the clock; the input and output files.
#pragma once

#include "cli/cli.h"
#include "session/machine.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Bad usage: the command prints "packwatch-cli COMMAND: message" and exits with 2.
class UsageError {
 public:
  explicit UsageError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The words of one command: options (with or without a value) and the rest in order.
struct Words {
  std::vector<std::string> positional;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;

  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  const std::string* Value(const std::string& option) const;
};
Words SplitWords(const std::vector<std::string>& args, std::size_t first,
                 const std::set<std::string>& flags, const std::set<std::string>& valued);
void ExpectPositional(const Words& words, std::size_t least, std::size_t most, const char* usage);

// Hexadecimal digits with an optional "0x" or "0X" and nothing else, at most `limit`.
// `what` names the argument in the message ("address", "value").
std::uint32_t ParseHex(const std::string& text, std::uint32_t limit, const char* what);

// Sampling intervals: seconds, from the floor to the ceiling.
inline constexpr double kIntervalFloorSeconds = 0.05;
inline constexpr double kIntervalCeilingSeconds = 86400.0;
std::chrono::milliseconds ParseInterval(const Words& words, double fallback);
// --count N: 0 (no limit) when not given.
long ParseCount(const Words& words);

// Local time as ISO 8601 with milliseconds and the offset: "2025-03-15T09:05:07.250+01:00".
std::string IsoTime(std::chrono::system_clock::time_point time);
std::tm LocalTime(std::chrono::system_clock::time_point time);

// A command's streams and clock.
class Context {
 public:
  Context(std::ostream& out, std::ostream& err, const RunOptions& options)
      : out_(out), err_(err), options_(options) {}

  // The machine the command reads (--machine, or the default choice).
  const session::Machine& machine() const { return machine_; }
  void SetMachine(session::Machine machine) { machine_ = std::move(machine); }

  // Writes and flushes. False once standard output failed; nothing more is written then.
  bool Print(std::string_view text);
  // The status a command ends with after its output failed: a closed pipe ends quietly (0);
  // any other failure is one line and 1.
  int OutputFailed();
  // One line on the error stream.
  void Error(const std::string& line);
  // "packwatch-cli: cannot WHAT "PATH": REASON", status 1.
  int FileError(const std::string& what, const std::string& path, int error);

  bool Stopped() const { return options_.stop != nullptr && options_.stop->load(); }
  std::chrono::system_clock::time_point Now() const;
  std::chrono::steady_clock::time_point Monotonic() const;
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
  const RunOptions& options() const { return options_; }
  std::ostream& err() { return err_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  const RunOptions& options_;
  session::Machine machine_;
  bool failed_ = false;
};

// An input file of at most `limit` bytes: a regular file, readable whole. Without a value
// `*error` holds one line saying why.
std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit,
                                         std::string* error);

// A file written whole or not at all: the bytes go to a temporary file in the same folder,
// which then takes the name. Without `replace` an existing file is kept and the write fails
// with EEXIST. Returns 0 or an errno value.
int WriteFileWhole(const std::string& path, std::string_view bytes, bool replace);

// A file appended to line by line (logs). Errors are errno values.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  int Open(const std::string& path);
  bool empty() const { return empty_; }
  int Write(std::string_view bytes);
  int Close();

 private:
  int fd_ = -1;
  bool empty_ = true;
};

class CliSession;
struct StatusContext;
struct MachineReadings;
// What `status` and `log` say about the machine beside the batteries.
StatusContext MachineContext(CliSession& cli);
MachineReadings ReadMachine(CliSession& cli);

// The commands; each returns the exit status or throws UsageError.
int StatusCommand(const std::vector<std::string>& args, Context& context);
int LogCommand(const std::vector<std::string>& args, Context& context);
int ReportCommand(const std::vector<std::string>& args, Context& context);
int EcCommand(const std::vector<std::string>& args, Context& context);
int HealthCommand(const std::vector<std::string>& args, Context& context);

}  // namespace cli
