// The command line: the help, the version, and the dispatch to each command.
#include "cli/cli.h"
#include "cli/command.h"

#include <optional>

namespace cli {
namespace {

// One command per entry: this table drives both the help texts and the dispatch, so adding a
// command means adding one entry.
struct CommandHelp {
  // Matched exactly against the first word; no abbreviations are accepted.
  const char* name;
  // Shown indented in the overview's command list, and after "usage: packwatch-cli " in the
  // command's own help.
  const char* usage;
  const char* text;
  // Receives the whole argument list with the command word still at index 0, so each command
  // starts its own parsing past it.
  int (*run)(const std::vector<std::string>&, Context&);
};

// clang-format off
const CommandHelp kCommands[] = {
    {.name = "status",
     .usage = "status [--json|--csv]",
     .text =
       "Both batteries as the panels show them (every field, identification characters decoded,\n"
       "status and mode bits, health verdict, pack text), AC, the machine, backend, EC version\n"
       "and chip id, and the Power Wiz figures. --json: one document (\"schema\": 1); --csv: a\n"
       "header line of field paths and one line of values, the same columns on every machine.\n"
       "Each battery has a state (ok, absent, unreadable) and the errors of its reads; a value\n"
       "that was not read is null in JSON, an empty cell in CSV, NA or error in text.\n",
     .run = StatusCommand},
    {.name = "log",
     .usage = "log [--interval S] [--count N] [--fixed|--csv|--json] [FILE]",
     .text =
       "One record per sample, N samples (default: until Ctrl+C). Sample k is taken at start +\n"
       "k x S seconds (S from 0.05 to 86400, default 1); a sample that falls behind is taken at\n"
       "once and counted late, never several at a time. At the end a summary goes to standard\n"
       "error: samples, late samples, min/mean/max of voltage, current and temperature.\n"
       "--fixed (default): the monitor's fixed-width log, byte for byte (CR LF line ends; a new\n"
       "file gets the header, an existing one is appended to). --csv: the names of `status\n"
       "--csv` for the logged fields, a header line only when the file is new or empty. --json:\n"
       "one JSON document per line. Without FILE the records go to standard output. Every\n"
       "record is written as it is taken.\n",
     .run = LogCommand},
    {.name = "report",
     .usage = "report [--force] [FILE]",
     .text =
       "Saves the information report the window's \"Save LOG\" saves. Without FILE it goes to the\n"
       "window's proposed name (Battery_<name><serial>_<MMDDhhmm>.log in the home folder), with\n"
       "the seconds added when that name is taken. An existing file is never replaced unless\n"
       "--force is given; the file is written whole or not at all. Prints the path written.\n",
     .run = ReportCommand},
    {.name = "ec",
     .usage =
       "ec read ADDR | ec write ADDR VALUE | ec dump FROM TO [--raw] |\n"
       "  ec watch FROM TO [--interval S] [--count N] | ec diff [--raw FROM] DUMP_A DUMP_B",
     .text =
       "EC RAM through the backend the start-up chose. Addresses and values are hexadecimal\n"
       "digits with an optional 0x and nothing else: addresses up to 0xFFFF, values up to 0xFF.\n"
       "Anything else is refused before the EC is touched.\n"
       "  read    prints \"0xADDR 0xVV\"\n"
       "  write   writes one byte and prints \"0xADDR 0xVV\"; nothing is read back\n"
       "  dump    rows of sixteen bytes (\"0600: 5A 00 ...\"); --raw: the bytes themselves\n"
       "  watch   a live page every S seconds (0.05 to 86400, default 0.5) until Ctrl+C or N\n"
       "          pages; a byte that changed in this sample is marked *, 1 to 3 samples ago +,\n"
       "          4 to 9 samples ago . (on a terminal also in colour: red, yellow, cyan)\n"
       "  diff    the bytes that differ between two text dumps of `ec dump`, or with --raw FROM\n"
       "          two raw dumps starting at FROM: \"ADDR: AA -> BB\", \"--\" for an address only\n"
       "          one dump holds. Exit status 0 when they are equal, 1 when they differ.\n",
     .run = EcCommand},
    {.name = "health",
     .usage = "health FILE",
     .text =
       "Checks a BatteryHealth.txt without touching the EC: what each line would match, which\n"
       "lines can never match or are shadowed by an earlier one, thresholds that are missing,\n"
       "negative or out of range, and where loading stops. Exit status 1 when a line stops the\n"
       "loading.\n",
     .run = HealthCommand},
};
// clang-format on

const char kOverview[] =
    "usage: packwatch-cli COMMAND [ARGS] [--machine host|virtual[:NAME]]\n"
    "\n"
    "Reads the smart batteries, AC and EC RAM of a notebook through its embedded controller,\n"
    "for scripts and labs.\n"
    "\n"
    "Commands (packwatch-cli COMMAND --help for more):\n";

// Appended after the command list in the overview only; a command's own help ends with the exit
// statuses alone.
const char kOptions[] =
    "\n"
    "Options:\n"
    "  --machine host|virtual[:NAME]\n"
    "                 the computer this runs on (its kernel's batteries, its EC through\n"
    "                 ec_sys) or a virtual notebook. Default: virtual when PACKWATCH_VNB is set,\n"
    "                 else this computer when its kernel lists a battery or the EC file exists,\n"
    "                 else the virtual notebook.\n"
    "  -h, --help     this text; after a command, the command's help\n"
    "  --version      the version\n";

const char kExitText[] =
    "\nExit status: 0 success; 1 the EC cannot be reached, a start-up check failed, a file\n"
    "could not be read or written, or the output could not be written (a closed pipe ends\n"
    "quietly); 2 bad usage, nothing touched.\n";

// A linear search over the table. Null for an unknown name, which callers turn into the overview
// or a usage error.
const CommandHelp* FindCommand(const std::string& name) {
  for (const CommandHelp& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Lists each command's usage line in table order, then the options, then the exit statuses.
std::string Overview() {
  std::string text = kOverview;
  for (const CommandHelp& command : kCommands) text += "  " + std::string(command.usage) + "\n";
  return text + kOptions + kExitText;
}

std::string CommandHelpText(const CommandHelp& command) {
  return "usage: packwatch-cli " + std::string(command.usage) + "\n\n" + command.text + kExitText;
}

}  // namespace

// The checks run in this order: --machine is lifted out, then help and version, then the command
// name, then any --help among its words. Only after that is the machine chosen, so help and
// version work even when the machine choice would fail.
int Run(const std::vector<std::string>& allArgs, std::ostream& out, std::ostream& err,
        const RunOptions& options) {
  Context context(out, err, options);
  // --machine host|virtual[:NAME] may stand anywhere on the line; it picks the machine before
  // anything attaches to one.
  std::vector<std::string> args;
  std::optional<std::string> machineOption;
  // Both "--machine X" and "--machine=X" are accepted anywhere on the line. A later one overrides
  // an earlier one, and neither reaches the command's own parser.
  for (std::size_t i = 0; i < allArgs.size(); ++i) {
    if (allArgs[i] == "--machine") {
      if (i + 1 >= allArgs.size()) {
        context.Error("packwatch-cli: --machine needs a value (host, virtual or virtual:NAME)");
        return kExitUsage;
      }
      machineOption = allArgs[++i];
    } else if (allArgs[i].rfind("--machine=", 0) == 0) {
      // Ten is the length of "--machine=", so "--machine=virtual:lab" leaves "virtual:lab".
      machineOption = allArgs[i].substr(10);
    } else {
      args.push_back(allArgs[i]);
    }
  }
  // Prints help or version text; a closed pipe still ends with 0, and any other output failure
  // with 1.
  auto print = [&](const std::string& text) {
    return context.Print(text) ? kExitOk : context.OutputFailed();
  };
  if (args.empty()) {
    context.Error("packwatch-cli: missing command (try packwatch-cli --help)");
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    // "help status" gives the status help; "help" alone, or followed by an unknown name, gives the
    // overview instead of an error.
    const CommandHelp* topic = args.size() > 1 ? FindCommand(args[1]) : nullptr;
    return print(topic != nullptr ? CommandHelpText(*topic) : Overview());
  }
  // The version text comes from PACKWATCH_VERSION, a string literal joined to the rest at compile
  // time.
  if (command == "--version") return print("packwatch-cli " PACKWATCH_VERSION "\n");
  const CommandHelp* help = FindCommand(command);
  if (help == nullptr) {
    context.Error("packwatch-cli: unknown command \"" + command + "\" (try packwatch-cli --help)");
    return kExitUsage;
  }
  // An -h or --help anywhere after the command wins over every other word and is checked before
  // the command parses anything, so `log --count x --help` prints the help instead of a usage
  // error.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return print(CommandHelpText(*help));
  }
  std::string machineError;
  // A bad --machine value is bad usage, status 2, reported before the command does anything.
  const std::optional<session::Machine> machine =
      session::ChooseMachine(machineOption, &machineError);
  if (!machine) {
    context.Error("packwatch-cli: " + machineError);
    return kExitUsage;
  }
  context.SetMachine(*machine);
  try {
    // A UsageError thrown anywhere in the command is printed with the command's name and becomes
    // status 2.
    return help->run(args, context);
  } catch (const UsageError& error) {
    context.Error("packwatch-cli " + command + ": " + error.message());
    return kExitUsage;
  }
}

}  // namespace cli
