/*
 * Parses the arguments after the program name by looking at the leading word. Help and version
 * print to `out` and give status 0; every usage error writes one line to `err` and gives 2.
 * --machine consumes itself and its value, then hands any remaining words back to the same
 * function. A result of nothing means the window should start.
 */
#include "app/command_line.h"

namespace app {
namespace {

constexpr int kExitUsage = 2;

const char kHelp[] =
    "usage: packwatch [--machine host|virtual[:NAME]] | --help | --version\n"
    "\n"
    "Packwatch shows the smart battery packs of a notebook as its embedded controller (EC)\n"
    "mirrors them: one panel per battery with every value the EC holds, the identification\n"
    "characters of the manufacturer name and chemistry decoded, the health verdict against\n"
    "the cycle-count threshold, the EC RAM box, a strip-chart monitor with a log, the Power Wiz\n"
    "figures and a text report. At start-up it probes the ways to the EC in order and uses the\n"
    "first that answers.\n"
    "\n"
    "Options:\n"
    "  --machine host            read this computer through the Linux kernel\n"
    "  --machine virtual[:NAME]  read a virtual notebook (default: the user's own)\n"
    "                            Without it: the virtual notebook when PACKWATCH_VNB is set,\n"
    "                            else this computer when its kernel lists a battery or its EC,\n"
    "                            else the virtual notebook.\n"
    "  -h, --help                print this help and exit\n"
    "  --version                 print the version and exit\n"
    "\n"
    "Files:\n"
    "  BatteryHealth.txt   cycle-count thresholds, read from the current directory (optional)\n"
    "  ~/Packwatch.log     the monitor's log, written while Log is ticked\n"
    "\n"
    "Environment:\n"
    "  QT_QPA_PLATFORM     the Qt platform plugin (xcb on a desktop, offscreen without one)\n"
    "  PACKWATCH_VNB       the virtual notebook's machine (see vnbctl(1)); default\n"
    "                      packwatch-vnb-<uid>\n"
    "  PACKWATCH_SYSFS     read this folder in place of /sys (--machine host)\n"
    "\n"
    "Exit status: 0 when the window was closed; 1 when it could not start (the EC not found, a\n"
    "start-up check failed); 2 bad usage, with one line on standard error.\n";

}  // namespace

std::optional<int> ReadCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err, std::optional<std::string>* machine) {
  // No arguments: start the window and leave `machine` untouched.
  if (args.empty()) return std::nullopt;
  const std::string& word = args[0];
  // --machine VALUE or --machine=VALUE, alone.
  if (word == "--machine" || word.starts_with("--machine=")) {
    // A joined word carries the value after "=", so it uses one argument, not two.
    const bool joined = word != "--machine";
    if (!joined && args.size() < 2) {
      err << "packwatch: --machine needs a value (host, virtual or virtual:NAME)\n";
      return kExitUsage;
    }
    const std::size_t used = joined ? 1 : 2;
    // The rest is parsed with no machine target, and any status it returns wins: "--machine host
    // --help" prints help and exits 0. The rest yields nothing only when it is itself a lone
    // --machine, so that case is reported as given twice.
    if (args.size() > used) {
      const std::optional<int> rest = ReadCommandLine(
          std::vector<std::string>(args.begin() + used, args.end()), out, err, nullptr);
      if (rest) return rest;
      err << "packwatch: --machine given twice (try packwatch --help)\n";
      return kExitUsage;
    }
    // substr(10) drops the ten characters of "--machine=", so "--machine=virtual:a" gives
    // "virtual:a" and "--machine=" gives an empty value.
    if (machine != nullptr) *machine = joined ? word.substr(10) : args[1];
    return std::nullopt;
  }
  // --help, -h and --version are honoured only as the sole argument.
  if (args.size() == 1 && (word == "--help" || word == "-h")) {
    out << kHelp;
    return 0;
  }
  if (args.size() == 1 && word == "--version") {
    out << "packwatch " PACKWATCH_VERSION "\n";
    return 0;
  }
  std::string shown;
  // Control bytes and DEL are echoed as '?' so the error stays one printable line.
  for (const char c : word) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  // These words are known but were followed by more arguments.
  if (word == "--help" || word == "-h" || word == "--version") {
    err << "packwatch: unexpected argument after " << shown << " (try packwatch --help)\n";
  } else if (!word.empty() && word[0] == '-') {
    err << "packwatch: unknown option \"" << shown << "\" (try packwatch --help)\n";
  } else {
    err << "packwatch: unexpected argument \"" << shown << "\" (try packwatch --help)\n";
  }
  return kExitUsage;
}

}  // namespace app
