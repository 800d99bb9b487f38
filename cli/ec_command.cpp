// `ec`: EC RAM through the backend the start-up chose, and dumps compared without the EC.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/ec_page.h"
#include "cli/sample_schedule.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace cli {
namespace {

// Dumps are at most the text dump of the whole EC RAM (4096 rows of 54 bytes), CR LF included.
constexpr std::size_t kDumpFileLimit = 4096 * 56;

// Any text refused by ParseHex is a usage error; the limit of 0xFFFF fits the 16-bit result.
std::uint16_t Address(const std::string& text) {
  return static_cast<std::uint16_t>(ParseHex(text, 0xFFFF, "address"));
}

// `ec read|write|dump` on the host's EC: a failed access says why.
int HostEc(const std::string& sub, std::uint16_t from, std::uint16_t to, std::uint8_t value,
           bool raw, session::ProgramSession& s, Context& context) {
  char text[32];
  // On the host each access reports success or an error text, and the first failure ends the
  // command with status 1.
  if (sub == "write") {
    const session::EcAccess written = s.WriteEc(from, value);
    if (!written.ok) {
      context.Error("packwatch-cli: " + written.error);
      return kExitFailed;
    }
    // The byte printed is the value that was asked for, not one read back.
    std::snprintf(text, sizeof text, "0x%04X 0x%02X\n", from, value);
    return context.Print(text) ? kExitOk : context.OutputFailed();
  }
  if (sub == "watch") {
    context.Error(
        "packwatch-cli: ec watch reads the virtual notebook only; use ec dump on this computer");
    return kExitFailed;
  }
  // A read is a range of one address, so it shares the loop below.
  if (sub == "read") to = from;
  std::vector<std::uint8_t> bytes;
  // The counter is 32-bit, so a range ending at 0xFFFF ends instead of wrapping. All bytes are
  // read before anything is printed, so a failure part way through prints no partial dump.
  for (std::uint32_t a = from; a <= to; ++a) {
    const session::EcAccess read = s.ReadEc(a);
    if (!read.ok) {
      context.Error("packwatch-cli: " + read.error);
      return kExitFailed;
    }
    bytes.push_back(read.value);
  }
  std::string output;
  if (sub == "read") {
    std::snprintf(text, sizeof text, "0x%04X 0x%02X\n", from, bytes[0]);
    output = text;
  } else {
    output = raw ? std::string(bytes.begin(), bytes.end()) : FormatDump(from, bytes);
  }
  return context.Print(output) ? kExitOk : context.OutputFailed();
}

int Diff(const std::vector<std::string>& args, Context& context) {
  // Positionals start after "ec diff"; --raw takes the start address that raw dumps do not carry.
  const Words words = SplitWords(args, 2, {}, {"--raw"});
  ExpectPositional(words, 2, 2, "ec diff [--raw FROM] DUMP_A DUMP_B");
  std::optional<std::uint16_t> rawFrom;
  // When --raw is given, the same FROM applies to both files.
  if (const std::string* from = words.Value("--raw")) rawFrom = Address(*from);
  DumpBytes dumps[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& file = words.positional[static_cast<std::size_t>(i)];
    std::string problem;
    // Each file may be at most kDumpFileLimit bytes, the size of a text dump of the whole EC RAM.
    const std::optional<std::string> content = ReadInputFile(file, kDumpFileLimit, &problem);
    if (!content) {
      context.Error(problem);
      return kExitFailed;
    }
    std::optional<DumpBytes> parsed = ParseDump(*content, rawFrom, &problem);
    if (!parsed) {
      context.Error("packwatch-cli: \"" + file + "\" is not a dump: " + problem);
      return kExitFailed;
    }
    dumps[i] = std::move(*parsed);
  }
  const std::string differences = DiffDumps(dumps[0], dumps[1]);
  if (!context.Print(differences)) return context.OutputFailed();
  // An output failure takes precedence; otherwise status 1 means the dumps differ.
  return differences.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int EcCommand(const std::vector<std::string>& args, Context& context) {
  if (args.size() < 2) throw UsageError("missing argument: ec read|write|dump|watch|diff ...");
  const std::string& sub = args[1];
  // diff works on files alone, so it is handled before any address checks and without a session.
  if (sub == "diff") return Diff(args, context);

  // Every argument is checked before the EC is touched.
  std::uint16_t address = 0;
  std::uint16_t to = 0;
  std::uint8_t value = 0;
  Words words;
  if (sub == "read") {
    words = SplitWords(args, 2, {}, {});
    ExpectPositional(words, 1, 1, "ec read ADDR");
    address = Address(words.positional[0]);
  } else if (sub == "write") {
    words = SplitWords(args, 2, {}, {});
    ExpectPositional(words, 2, 2, "ec write ADDR VALUE");
    address = Address(words.positional[0]);
    value = static_cast<std::uint8_t>(ParseHex(words.positional[1], 0xFF, "value"));
  } else if (sub == "dump" || sub == "watch") {
    words = sub == "dump" ? SplitWords(args, 2, {"--raw"}, {})
                          : SplitWords(args, 2, {}, {"--interval", "--count"});
    ExpectPositional(
        words, 2, 2,
        sub == "dump" ? "ec dump FROM TO [--raw]" : "ec watch FROM TO [--interval S] [--count N]");
    address = Address(words.positional[0]);
    to = Address(words.positional[1]);
    // `ec dump 0x700 0x600` is refused here; equal FROM and TO dumps a single byte.
    if (address > to) throw UsageError("FROM is above TO");
  } else {
    throw UsageError("unknown ec command \"" + sub + "\" (read, write, dump, watch or diff)");
  }
  // The host's EC file is shorter than the maker's EC RAM: an address past it is a wrong
  // argument, known before the EC is opened.
  const std::uint32_t ecBytes = session::EcRamBytes(context.machine());
  // For read and write `to` stays 0, so the largest address is `address` itself. With an EC RAM of
  // 0x100 bytes, address 0x120 gives "address 0x120 is beyond the EC RAM of this machine (0x00 to
  // 0xFF)".
  if (const std::uint32_t last = std::max(address, to); last >= ecBytes) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "address 0x%X is beyond the EC RAM of this machine (0x00 to 0x%X)",
                  static_cast<unsigned>(last), static_cast<unsigned>(ecBytes - 1));
    throw UsageError(text);
  }
  // Interval and count are parsed here, still before the session opens, so their usage errors also
  // leave the EC untouched; watch defaults to 0.5 s.
  const std::chrono::milliseconds interval =
      sub == "watch" ? ParseInterval(words, 0.5) : std::chrono::milliseconds(0);
  const long count = sub == "watch" ? ParseCount(words) : 0;

  // The session opens only after every check has passed; leaving the function runs its shutdown.
  CliSession cli(context.err(), context.machine());
  if (!cli.Open()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  // The host takes its own path because its accesses report failure; on this path read and write
  // use byte calls that return their values directly.
  if (s.IsHost()) return HostEc(sub, address, to, value, words.Has("--raw"), s, context);
  char text[32];
  if (sub == "read") {
    std::snprintf(text, sizeof text, "0x%04X 0x%02X\n", address, s.ReadEcByte(address));
    return context.Print(text) ? kExitOk : context.OutputFailed();
  }
  if (sub == "write") {
    s.WriteEcByte(address, value);
    std::snprintf(text, sizeof text, "0x%04X 0x%02X\n", address, value);
    return context.Print(text) ? kExitOk : context.OutputFailed();
  }
  auto readRange = [&] {
    std::vector<std::uint8_t> bytes;
    // FROM 0x600 to 0x60F reserves and reads 16 bytes; the 32-bit counter again stops cleanly at
    // 0xFFFF.
    bytes.reserve(static_cast<std::size_t>(to - address) + 1);
    for (std::uint32_t a = address; a <= to; ++a)
      bytes.push_back(s.ReadEcByte(static_cast<std::uint16_t>(a)));
    return bytes;
  };
  if (sub == "dump") {
    const std::vector<std::uint8_t> bytes = readRange();
    const std::string dump =
        words.Has("--raw") ? std::string(bytes.begin(), bytes.end()) : FormatDump(address, bytes);
    return context.Print(dump) ? kExitOk : context.OutputFailed();
  }

  WatchPage page(address, to);
  SampleSchedule schedule(context.Monotonic(), interval);
  // A count of 0 (no --count) runs until stopped. The first page is taken at once; later ones wait
  // for the schedule.
  for (long sample = 1; count == 0 || sample <= count; ++sample) {
    // WaitUntil returns false on a stop, which ends the command with status 0 after the last
    // complete page.
    if (sample > 1 && !context.WaitUntil(schedule.due())) break;
    if (context.Stopped()) break;
    // The schedule is told when this sample actually begins, before the bytes are read.
    schedule.Begin(context.Monotonic());
    page.Sample(readRange());
    // On a terminal the ANSI sequences move the cursor home and clear the screen, so each page
    // replaces the last. Otherwise the pages follow one another, with a newline added after each.
    std::string screen = context.options().terminal ? "\x1b[H\x1b[2J" : "";
    screen += page.Render(context.options().colour);
    if (!context.options().terminal) screen += "\n";
    if (!context.Print(screen)) return context.OutputFailed();
  }
  return kExitOk;
}

}  // namespace cli
