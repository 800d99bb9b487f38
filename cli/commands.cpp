#include "cli/cli.h"

#include "app/health_table.h"
#include "app/report_file.h"
#include "cli/cli_session.h"
#include "cli/ec_page.h"
#include "cli/serve_command.h"
#include "cli/status_output.h"
#include "interp/battery_report.h"
#include "interp/file_text.h"
#include "interp/invalid_argument.h"
#include "interp/number_text.h"
#include "monitor/monitor_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace cli {
namespace {

struct CommandHelp {
  const char* name;
  const char* usage;
  const char* text;
};

// clang-format off
const CommandHelp kCommands[] = {
    {.name = "status",
     .usage = "status [--json|--csv]",
     .text =
       "Both batteries as the panels show them (every field, identification characters decoded,\n"
       "status and mode bits, health verdict, pack text), AC, backend, EC version and chip id,\n"
       "and the Power Wiz figures. --json: one object with stable field names; --csv: a header\n"
       "line of field paths and one line of values.\n"},
    {.name = "log",
     .usage = "log [--interval S] [--count N] [--csv|--fixed] [FILE]",
     .text =
       "One line per sample, every S seconds (default 1), N samples (default: until Ctrl+C).\n"
       "--fixed (default): the monitor's fixed-width log, byte for byte (CR LF line ends; a new\n"
       "file gets the header, an existing one is appended to). --csv: a header line (only when\n"
       "the file is new or empty), then one line per sample. Without FILE the lines go to\n"
       "standard output. Every line is flushed as it is written.\n"},
    {.name = "report",
     .usage = "report [FILE]",
     .text =
       "Saves the information report the window's \"Save LOG\" saves. Without FILE it goes to the\n"
       "window's proposed name (Battery_<name><serial>_<MMDDhhmm>.log in the home folder).\n"
       "Prints the path written.\n"},
    {.name = "ec",
     .usage =
       "ec read ADDR | ec write ADDR VALUE | ec dump FROM TO [--raw] |\n"
       "  ec watch FROM TO [--interval S] [--count N] | ec diff DUMP_A DUMP_B",
     .text =
       "EC RAM through the backend the start-up chose. Addresses and values are hexadecimal with\n"
       "an optional 0x, read as the window's EC RAM box reads them (a character that is no\n"
       "hexadecimal digit counts as 0; addresses up to 0xFFFF, values up to 0xFF).\n"
       "  read    prints \"0xADDR 0xVV\"\n"
       "  write   writes one byte; nothing is read back\n"
       "  dump    rows of sixteen bytes (\"0600: 5A 00 ...\"); --raw: the bytes themselves\n"
       "  watch   a live page every S seconds (default 0.5) until Ctrl+C or N pages; a byte that\n"
       "          changed in this sample is marked *, 1 to 3 samples ago +, 4 to 9 samples ago .\n"
       "          (on a terminal also in colour: red, yellow, cyan)\n"
       "  diff    the bytes that differ between two dumps (text dumps, or raw dumps from 0):\n"
       "          \"ADDR: AA -> BB\", \"--\" for an address only one dump holds\n"},
    {.name = "serve", .usage = kServeUsage, .text = kServeHelp},
    {.name = "health",
     .usage = "health FILE",
     .text =
       "Checks a BatteryHealth.txt without touching the EC: what each line would match, which\n"
       "lines can never match or are shadowed by an earlier one, and where loading stops.\n"},
};
// clang-format on

const char kOverview[] =
    "usage: packwatch-cli COMMAND [ARGS] [--machine host|virtual[:NAME]]\n"
    "\n"
    "--machine: the computer this runs on (its kernel's batteries, its EC through ec_sys) or a\n"
    "virtual notebook. Default: virtual when PACKWATCH_VNB is set, else this computer when its\n"
    "kernel lists a battery or the EC file exists, else the virtual notebook.\n"
    "\n"
    "Commands (packwatch-cli COMMAND --help for more):\n";

const char kExitText[] =
    "\nExit status: 0 success; 1 the EC cannot be reached, a start-up check failed or a file\n"
    "could not be read or written; 2 bad usage.\n";

const CommandHelp* FindCommand(const std::string& name) {
  for (const CommandHelp& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string Overview() {
  std::string text = kOverview;
  for (const CommandHelp& command : kCommands) text += "  " + std::string(command.usage) + "\n";
  return text + kExitText;
}

std::string CommandHelpText(const CommandHelp& command) {
  return "usage: packwatch-cli " + std::string(command.usage) + "\n\n" + command.text + kExitText;
}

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
};

Words SplitWords(const std::vector<std::string>& args, std::size_t first,
                 const std::set<std::string>& flags, const std::set<std::string>& valued) {
  Words words;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.size() > 1 && word[0] == '-' && word != "-") {
      if (flags.count(word) != 0) {
        words.flags.insert(word);
      } else if (valued.count(word) != 0) {
        if (i + 1 >= args.size()) throw UsageError(word + " needs a value");
        words.values[word] = args[++i];
      } else {
        throw UsageError("unknown option \"" + word + "\"");
      }
    } else {
      words.positional.push_back(word);
    }
  }
  return words;
}

void ExpectPositional(const Words& words, std::size_t least, std::size_t most, const char* usage) {
  if (words.positional.size() < least) throw UsageError(std::string("missing argument: ") + usage);
  if (words.positional.size() > most) {
    throw UsageError("unexpected argument \"" + words.positional[most] + "\": " + usage);
  }
}

std::chrono::milliseconds ParseInterval(const Words& words, double fallback) {
  const auto found = words.values.find("--interval");
  double seconds = fallback;
  if (found != words.values.end()) {
    const std::string& text = found->second;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
        seconds < 0.0 || seconds > 86400.0) {
      throw UsageError("--interval takes seconds from 0 to 86400, not \"" + text + "\"");
    }
  }
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

// 0: no limit.
long ParseCount(const Words& words) {
  const auto found = words.values.find("--count");
  if (found == words.values.end()) return 0;
  const std::string& text = found->second;
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos || std::stol(text) == 0) {
    throw UsageError("--count takes a whole number from 1, not \"" + text + "\"");
  }
  return std::stol(text);
}

// The EC RAM box's reading of an address: saturating, so long text is over the limit.
std::uint16_t ParseAddress(const std::string& text) {
  const std::uint32_t address = interp::ParseHexSaturating(text);
  if (address > 0xFFFF) throw UsageError("Address Over 0xFFFF !!");
  return static_cast<std::uint16_t>(address);
}

std::uint8_t ParseValue(const std::string& text) {
  const std::uint32_t value = interp::ParseHexSaturating(text);
  if (value > 0xFF) throw UsageError("Value Over 0xFF !!");
  return static_cast<std::uint8_t>(value);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

class Runner {
 public:
  Runner(std::ostream& out, std::ostream& err, const RunOptions& options, session::Machine machine)
      : out_(out), err_(err), options_(options), machine_(std::move(machine)) {}

  int Status(const std::vector<std::string>& args);
  int Log(const std::vector<std::string>& args);
  int Report(const std::vector<std::string>& args);
  int Ec(const std::vector<std::string>& args);
  int Health(const std::vector<std::string>& args);

 private:
  // `ec read|write|dump` on the host's EC: addresses 0x00 to 0xFF, and a failed access says why.
  int HostEc(const std::string& sub, std::uint16_t from, std::uint16_t to, std::uint8_t value,
             bool raw, session::ProgramSession& s);
  bool Stopped() const { return options_.stop != nullptr && options_.stop->load(); }
  bool Wait(std::chrono::milliseconds duration) const;
  std::tm Now() const;
  // Standard output still takes what we write (a closed pipe ends a loop quietly).
  bool OutputOk() const { return out_.good(); }
  int FileError(const std::string& what, const std::string& path, const std::error_code& error);

  std::ostream& out_;
  std::ostream& err_;
  const RunOptions& options_;
  session::Machine machine_;
};

bool Runner::Wait(std::chrono::milliseconds duration) const {
  if (options_.wait) return options_.wait(duration) && !Stopped();
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    if (Stopped()) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

std::tm Runner::Now() const {
  if (options_.now) return options_.now();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int Runner::FileError(const std::string& what, const std::string& path,
                      const std::error_code& error) {
  err_ << "packwatch-cli: cannot " << what << " \"" << path << "\": " << error.message() << "\n";
  return kExitFailed;
}

int Runner::Status(const std::vector<std::string>& args) {
  const Words words = SplitWords(args, 1, {"--json", "--csv"}, {});
  ExpectPositional(words, 0, 0, "status [--json|--csv]");
  if (words.Has("--json") && words.Has("--csv"))
    throw UsageError("--json and --csv exclude each other");

  CliSession cli(err_, machine_);
  if (!cli.Open() || !cli.Refresh()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  StatusContext context;
  context.ecVersion = Narrow(cli.identity().versionText);
  context.chipLabel = Narrow(cli.identity().chipLabel);
  context.alternateMap = s.alternateMap;
  context.ecDriverMode = s.ecDriverMode;
  context.backendKind = s.backendKind;
  context.cycleCountReadable = s.cycleCountReadable != 0;
  context.acPresent = s.AcPresent();
  context.acSourceFlag = s.AcSourceFlag();
  context.machine = s.machine();
  const Node tree =
      StatusTree(context, s.batteryInfo[0].Snapshot(), s.batteryInfo[1].Snapshot(), s.powerWizData);
  out_ << (words.Has("--json")  ? RenderJson(tree)
           : words.Has("--csv") ? RenderCsv(tree)
                                : RenderText(tree));
  out_.flush();
  return kExitOk;
}

// The CSV form of the monitor's nine columns per battery.
constexpr const char* kCsvColumns[] = {"present",
                                       "percentage",
                                       "voltage_mv",
                                       "current_ma",
                                       "temperature_c",
                                       "charge_voltage_mv",
                                       "charge_current_ma",
                                       "remaining_capacity_mah",
                                       "full_charge_capacity_mah",
                                       "cycle_count"};

std::string CsvHeader() {
  std::string header = "sample,time";
  for (const char* battery : {"battery1", "battery2"}) {
    for (const char* column : kCsvColumns) header += std::string(",") + battery + "." + column;
  }
  return header + "\n";
}

std::string CsvLine(long sample, const std::tm& time, const interp::BatteryInfo& b1,
                    const interp::BatteryInfo& b2) {
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  std::string line = std::to_string(sample) + "," + stamp;
  for (const interp::BatteryInfo* b : {&b1, &b2}) {
    if (!b->present) {
      line += ",0,,,,,,,,,";
      continue;
    }
    char values[160];
    std::snprintf(values, sizeof values, ",1,%d,%d,%d,%.1f,%d,%d,%d,%d,%d",
                  int{b->relativeStateOfCharge}, int{b->voltage}, int{b->current},
                  static_cast<double>(b->temperature), int{b->chargingVoltage},
                  int{b->chargingCurrent}, int{b->remainingCapacity}, int{b->fullChargeCapacity},
                  int{b->cycleCount});
    line += values;
  }
  return line + "\n";
}

int Runner::Log(const std::vector<std::string>& args) {
  const Words words = SplitWords(args, 1, {"--csv", "--fixed"}, {"--interval", "--count"});
  ExpectPositional(words, 0, 1, "log [--interval S] [--count N] [--csv|--fixed] [FILE]");
  if (words.Has("--csv") && words.Has("--fixed"))
    throw UsageError("--csv and --fixed exclude each other");
  const std::chrono::milliseconds interval = ParseInterval(words, 1.0);
  const long count = ParseCount(words);
  const bool csv = words.Has("--csv");
  const std::optional<std::string> path =
      words.positional.empty() ? std::nullopt : std::optional<std::string>(words.positional[0]);

  CliSession cli(err_, machine_);
  if (!cli.Open() || !cli.Refresh()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  auto battery2Present = [&] {
    return s.batteryInfo[1].WithLock([](const interp::BatteryInfo& info) { return info.present; });
  };

  // Where the lines go: the monitor's own log file, a CSV file, or standard output.
  monitor::MonitorLog fixedFile;
  std::ofstream csvFile;
  if (path && !csv) {
    if (const std::error_code error = fixedFile.Open(*path, battery2Present())) {
      return FileError("open", *path, error);
    }
  } else if (path) {
    std::error_code ignored;
    const bool fresh =
        !std::filesystem::exists(*path, ignored) || std::filesystem::file_size(*path, ignored) == 0;
    csvFile.open(*path, std::ios::binary | std::ios::app);
    if (!csvFile) return FileError("open", *path, std::error_code(errno, std::generic_category()));
    if (fresh) csvFile << CsvHeader() << std::flush;
  } else {
    out_ << (csv ? CsvHeader() : WithCrLf(monitor::LogHeader(battery2Present()))) << std::flush;
  }
  std::ostream& csvOut = path ? static_cast<std::ostream&>(csvFile) : out_;

  for (long sample = 1; count == 0 || sample <= count; ++sample) {
    if (sample > 1) {
      if (!Wait(interval)) break;
      if (!cli.Refresh()) return kExitFailed;
    }
    if (Stopped()) break;
    const interp::BatteryInfo b1 = s.batteryInfo[0].Snapshot();
    const interp::BatteryInfo b2 = s.batteryInfo[1].Snapshot();
    const std::tm time = Now();
    if (csv) {
      csvOut << CsvLine(sample, time, b1, b2) << std::flush;
      if (!csvOut) {
        if (!path) break;
        return FileError("write", *path, std::error_code(errno, std::generic_category()));
      }
    } else if (path) {
      const monitor::LogTime logTime{time.tm_hour, time.tm_min, time.tm_sec};
      if (const std::error_code error = fixedFile.WriteLine(logTime, b1, b2)) {
        return FileError("write", *path, error);
      }
    } else {
      const monitor::LogTime logTime{time.tm_hour, time.tm_min, time.tm_sec};
      out_ << WithCrLf(monitor::LogLine(static_cast<int>(sample), logTime, b1, b2)) << std::flush;
      if (!OutputOk()) break;
    }
  }
  if (path && !csv) {
    if (const std::error_code error = fixedFile.Close()) return FileError("close", *path, error);
  }
  return kExitOk;
}

int Runner::Report(const std::vector<std::string>& args) {
  const Words words = SplitWords(args, 1, {}, {});
  ExpectPositional(words, 0, 1, "report [FILE]");

  CliSession cli(err_, machine_);
  if (!cli.Open() || !cli.Refresh()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  // The report builder runs the verdict, which may cache its row: it works on copies, as the
  // window's Save LOG does.
  interp::BatteryInfo first = s.batteryInfo[0].Snapshot();
  interp::BatteryInfo second = s.batteryInfo[1].Snapshot();
  const std::filesystem::path path =
      words.positional.empty()
          ? app::ProposedReportPath(first.manufacturerName, first.serialNumber, Now())
          : std::filesystem::path(words.positional[0]);
  const std::error_code error = app::WriteReport(
      path, interp::BuildBatteryReport(first), interp::BuildBatteryReport(second), s.powerWizData);
  if (error) {
    err_ << "Cannot write the file \"" << path.string() << "\".\n" << error.message() << "\n";
    return kExitFailed;
  }
  out_ << path.string() << "\n" << std::flush;
  return kExitOk;
}

int Runner::Ec(const std::vector<std::string>& args) {
  if (args.size() < 2) throw UsageError("missing argument: ec read|write|dump|watch|diff ...");
  const std::string& sub = args[1];
  if (sub == "diff") {
    const Words words = SplitWords(args, 2, {}, {});
    ExpectPositional(words, 2, 2, "ec diff DUMP_A DUMP_B");
    DumpBytes dumps[2];
    for (int i = 0; i < 2; ++i) {
      const std::string& file = words.positional[static_cast<std::size_t>(i)];
      const std::optional<std::string> content = ReadFile(file);
      if (!content) return FileError("read", file, std::error_code(errno, std::generic_category()));
      std::string problem;
      std::optional<DumpBytes> parsed = ParseDump(*content, &problem);
      if (!parsed) {
        err_ << "packwatch-cli: \"" << file << "\" is not a dump: " << problem << "\n";
        return kExitFailed;
      }
      dumps[i] = std::move(*parsed);
    }
    out_ << DiffDumps(dumps[0], dumps[1]) << std::flush;
    return kExitOk;
  }

  // Every argument is checked before the EC is touched.
  std::uint16_t address = 0;
  std::uint16_t to = 0;
  std::uint8_t value = 0;
  Words words;
  if (sub == "read") {
    words = SplitWords(args, 2, {}, {});
    ExpectPositional(words, 1, 1, "ec read ADDR");
    address = ParseAddress(words.positional[0]);
  } else if (sub == "write") {
    words = SplitWords(args, 2, {}, {});
    ExpectPositional(words, 2, 2, "ec write ADDR VALUE");
    address = ParseAddress(words.positional[0]);
    value = ParseValue(words.positional[1]);
  } else if (sub == "dump" || sub == "watch") {
    words = sub == "dump" ? SplitWords(args, 2, {"--raw"}, {})
                          : SplitWords(args, 2, {}, {"--interval", "--count"});
    ExpectPositional(
        words, 2, 2,
        sub == "dump" ? "ec dump FROM TO [--raw]" : "ec watch FROM TO [--interval S] [--count N]");
    address = ParseAddress(words.positional[0]);
    to = ParseAddress(words.positional[1]);
    if (address > to) throw UsageError("FROM is above TO");
  } else {
    throw UsageError("unknown ec command \"" + sub + "\" (read, write, dump, watch or diff)");
  }
  const std::chrono::milliseconds interval =
      sub == "watch" ? ParseInterval(words, 0.5) : std::chrono::milliseconds(0);
  const long count = sub == "watch" ? ParseCount(words) : 0;

  CliSession cli(err_, machine_);
  if (!cli.Open()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  char text[32];
  if (s.IsHost()) return HostEc(sub, address, to, value, words.Has("--raw"), s);
  if (sub == "read") {
    std::snprintf(text, sizeof text, "0x%04X 0x%02X\n", address, s.ReadEcByte(address));
    out_ << text << std::flush;
    return kExitOk;
  }
  if (sub == "write") {
    s.WriteEcByte(address, value);
    std::snprintf(text, sizeof text, "0x%X 0x%X\n", address, value);
    out_ << text << std::flush;
    return kExitOk;
  }
  auto readRange = [&] {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(to - address) + 1);
    for (std::uint32_t a = address; a <= to; ++a)
      bytes.push_back(s.ReadEcByte(static_cast<std::uint16_t>(a)));
    return bytes;
  };
  if (sub == "dump") {
    const std::vector<std::uint8_t> bytes = readRange();
    if (words.Has("--raw")) {
      out_.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    } else {
      out_ << FormatDump(address, bytes);
    }
    out_.flush();
    return kExitOk;
  }

  WatchPage page(address, to);
  for (long sample = 1; count == 0 || sample <= count; ++sample) {
    if (sample > 1 && !Wait(interval)) break;
    if (Stopped()) break;
    page.Sample(readRange());
    if (options_.terminal) out_ << "\x1b[H\x1b[2J";
    out_ << page.Render(options_.colour);
    if (!options_.terminal) out_ << "\n";
    out_.flush();
    if (!OutputOk()) break;
  }
  return kExitOk;
}

int Runner::HostEc(const std::string& sub, std::uint16_t from, std::uint16_t to, std::uint8_t value,
                   bool raw, session::ProgramSession& s) {
  char text[32];
  if (sub == "write") {
    const session::EcAccess written = s.WriteEc(from, value);
    if (!written.ok) {
      err_ << "packwatch-cli: " << written.error << "\n";
      return kExitFailed;
    }
    std::snprintf(text, sizeof text, "0x%X 0x%X\n", from, value);
    out_ << text << std::flush;
    return kExitOk;
  }
  if (sub == "read") to = from;
  if (sub == "watch") {
    err_ << "packwatch-cli: ec watch reads the virtual notebook only; use ec dump on this "
            "computer\n";
    return kExitFailed;
  }
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t a = from; a <= to; ++a) {
    const session::EcAccess read = s.ReadEc(a);
    if (!read.ok) {
      err_ << "packwatch-cli: " << read.error << "\n";
      return kExitFailed;
    }
    bytes.push_back(read.value);
  }
  if (sub == "read") {
    std::snprintf(text, sizeof text, "0x%04X 0x%02X\n", from, bytes[0]);
    out_ << text;
  } else if (raw) {
    out_.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  } else {
    out_ << FormatDump(from, bytes);
  }
  out_.flush();
  return kExitOk;
}

int Runner::Health(const std::vector<std::string>& args) {
  const Words words = SplitWords(args, 1, {}, {});
  ExpectPositional(words, 1, 1, "health FILE");
  const std::string& file = words.positional[0];
  const std::optional<std::string> bytes = ReadFile(file);
  if (!bytes) return FileError("read", file, std::error_code(errno, std::generic_category()));
  const app::HealthTableLoad load = app::ParseHealthTable(*bytes);

  std::ostringstream text;
  for (std::size_t i = 0; i < load.items.size(); ++i) {
    const interp::BatteryHealthItem& item = load.items[i];
    const std::string key = interp::NarrowLatin1(item.key);
    const std::string value = interp::NarrowLatin1(item.value);
    text << "line " << i + 1 << ": " << key << "," << value << "," << item.threshold << " -> ";
    // The first row that matches wins, so a row with the same selector as an earlier one is
    // never used.
    std::optional<std::size_t> earlier;
    for (std::size_t j = 0; j < i && !earlier; ++j) {
      if (load.items[j].key == item.key && load.items[j].value == item.value) earlier = j;
    }
    if (key == "chemistry[0]") {
      if (item.value.size() != 1) {
        text << "never matches: a chemistry value must be one character (\"" << value << "\" has "
             << item.value.size() << ")\n";
        continue;
      }
      if (earlier) {
        text << "never used: line " << *earlier + 1 << " matches the same packs first\n";
        continue;
      }
      text << "packs whose device chemistry starts with \"" << value << "\"";
    } else if (key == "devicename") {
      if (earlier) {
        text << "never used: line " << *earlier + 1 << " matches the same packs first\n";
        continue;
      }
      text << "the pack whose device name is \"" << value << "\"";
    } else {
      text << "never matches: unknown key \"" << key << "\" (chemistry[0] or devicename)\n";
      continue;
    }
    text << " (battery 1 only): PASS above " << item.threshold << " cycles\n";
  }
  if (load.outcome == app::HealthTableLoad::Outcome::kShortLine) {
    text << "line " << load.shortLineNumber << ": fewer than two fields -> loading stops here; the "
         << "program reports \"" << interp::kInvalidParameterMessage
         << "\" and ignores the rest of the file\n";
  }
  if (load.items.empty() && load.outcome != app::HealthTableLoad::Outcome::kShortLine) {
    text << "no entries\n";
  }
  text << "Packs that match no line, and battery 2 always, use the default: PASS above "
       << interp::DefaultHealthItem().threshold << " cycles. Any pack with a life capacity of 70 % "
       << "or more passes.\n";
  out_ << text.str() << std::flush;
  return kExitOk;
}

}  // namespace

int Run(const std::vector<std::string>& allArgs, std::ostream& out, std::ostream& err,
        const RunOptions& options) {
  // --machine host|virtual[:NAME] may stand anywhere on the line; it picks the machine before
  // anything attaches to one.
  std::vector<std::string> args;
  std::optional<std::string> machineOption;
  for (std::size_t i = 0; i < allArgs.size(); ++i) {
    if (allArgs[i] == "--machine") {
      if (i + 1 >= allArgs.size()) {
        err << "packwatch-cli: --machine needs a value (host, virtual or virtual:NAME)\n";
        return kExitUsage;
      }
      machineOption = allArgs[++i];
    } else if (allArgs[i].rfind("--machine=", 0) == 0) {
      machineOption = allArgs[i].substr(10);
    } else {
      args.push_back(allArgs[i]);
    }
  }
  if (args.empty()) {
    err << "packwatch-cli: missing command (try packwatch-cli --help)\n";
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    const CommandHelp* topic = args.size() > 1 ? FindCommand(args[1]) : nullptr;
    out << (topic != nullptr ? CommandHelpText(*topic) : Overview());
    return kExitOk;
  }
  const CommandHelp* help = FindCommand(command);
  if (help == nullptr) {
    err << "packwatch-cli: unknown command \"" << command << "\" (try packwatch-cli --help)\n";
    return kExitUsage;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << CommandHelpText(*help);
      return kExitOk;
    }
  }
  std::string machineError;
  const std::optional<session::Machine> machine =
      session::ChooseMachine(machineOption, &machineError);
  if (!machine) {
    err << "packwatch-cli: " << machineError << "\n";
    return kExitUsage;
  }
  if (command == "serve") return Serve(args, out, err, options, *machine);
  Runner runner(out, err, options, *machine);
  try {
    if (command == "status") return runner.Status(args);
    if (command == "log") return runner.Log(args);
    if (command == "report") return runner.Report(args);
    if (command == "ec") return runner.Ec(args);
    return runner.Health(args);
  } catch (const UsageError& error) {
    err << "packwatch-cli " << command << ": " << error.message() << "\n";
    return kExitUsage;
  }
}

}  // namespace cli
