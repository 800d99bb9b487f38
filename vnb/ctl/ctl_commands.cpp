/*
 * Implements vnbctl in two stages: the argument vector is first parsed and checked in full into a
 * deferred action, and only then is the shared machine opened and the action run against it. Parse
 * maps each command word to a closure that captures copies of the already-validated values, so a
 * rejected command never opens or changes the machine. Errors travel as strings that Run prints as
 * one line. Exit status is 2 for bad input or a failed action and 1 when the machine cannot be
 * opened. The ec and dump commands read or write EC RAM inside machine sessions.
 */
#include "vnb/ctl/ctl_commands.h"

#include "vnb/ctl/status_report.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/machine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace vnb::ctl {
namespace {

// Exit statuses returned by Run; success is 0.
constexpr int kBadInput = 2;
constexpr int kNoMachine = 1;

// Quoted in the errors for a missing or unknown command.
const char kCommands[] =
    "status, profile NAME, battery 1|2 remove|insert, ac on|off, speed X, fault NAME on|off, "
    "ec read ADDR, ec write ADDR VALUE, dump FROM TO";

std::string ProfileNames() {
  std::string names;
  for (std::size_t i = 0; i < ProfileCount(); ++i)
    names += (i ? ", " : "") + std::string(ProfileAt(i).name);
  return names;
}

std::string FaultNames() {
  std::string names;
  for (std::size_t i = 0; i < FaultCount(); ++i)
    names += (i ? ", " : "") + std::string(FaultAt(i).name);
  return names;
}

// A hexadecimal number with an optional 0x; saturates so that long text is "over" the limit.
bool ParseHex(const std::string& text, const char* what, unsigned limit, unsigned* value,
              std::string* error) {
  // The prefix is skipped only when a digit could follow, so "0x" alone keeps i at 0 and then
  // fails on the 'x'.
  std::size_t i = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 2 : 0;
  // Empty text lands here, because i and the size are both 0.
  if (i == text.size()) {
    *error = std::string("not a hexadecimal ") + what + ": \"" + text + "\"";
    return false;
  }
  unsigned long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) {
      *error = std::string("not a hexadecimal ") + what + ": \"" + text + "\"";
      return false;
    }
    v = v * 16 + static_cast<unsigned>(digit);
    // Clamping keeps very long input from wrapping round to a small value. For example,
    // "100000000" stays 0xFFFFFFFF and is then reported as over the limit.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  // Example: "1FFFF" as an address gives 0x1FFFF, which is above 0xFFFF, and produces the error
  // "address over 0xFFFF: 1FFFF".
  if (v > limit) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s over 0x%X: %s", what, limit, text.c_str());
    *error = buffer;
    return false;
  }
  *value = static_cast<unsigned>(v);
  return true;
}

bool ParseOnOff(const std::string& text, const char* onWord, const char* offWord, bool* on,
                std::string* error) {
  if (text == onWord) {
    *on = true;
    return true;
  }
  if (text == offWord) {
    *on = false;
    return true;
  }
  *error = "expected " + std::string(onWord) + " or " + offWord + ", not \"" + text + "\"";
  return false;
}

// A checked command: parse fills `apply`, which runs only after the machine is attached.
using Apply = std::function<bool(Machine&, std::ostream&, std::string*)>;

// count includes the command word itself, so "ac on" needs exactly 2.
bool NeedArgs(const std::vector<std::string>& a, std::size_t count, const char* usage,
              std::string* error) {
  if (a.size() < count) {
    *error = std::string("missing argument: ") + usage;
    return false;
  }
  if (a.size() > count) {
    *error = "unexpected argument \"" + a[count] + "\": " + usage;
    return false;
  }
  return true;
}

// Every branch either sets *error and returns nullopt, or returns a closure holding copies of the
// parsed values; nothing here touches a machine.
std::optional<Apply> Parse(const std::vector<std::string>& a, std::string* error) {
  if (a.empty()) {
    *error = std::string("missing command (") + kCommands + ")";
    return std::nullopt;
  }
  const std::string& command = a[0];
  if (command == "status") {
    if (!NeedArgs(a, 1, "status", error)) return std::nullopt;
    return Apply([](Machine& m, std::ostream& out, std::string*) {
      out << StatusReport(m);
      return true;
    });
  }
  if (command == "profile") {
    if (!NeedArgs(a, 2, "profile NAME", error)) return std::nullopt;
    if (!FindProfile(a[1])) {
      *error = "unknown profile \"" + a[1] + "\" (profiles: " + ProfileNames() + ")";
      return std::nullopt;
    }
    const std::string name = a[1];
    return Apply(
        [name](Machine& m, std::ostream&, std::string* e) { return m.SelectProfile(name, e); });
  }
  if (command == "battery") {
    if (!NeedArgs(a, 3, "battery 1|2 remove|insert", error)) return std::nullopt;
    if (a[1] != "1" && a[1] != "2") {
      *error = "no battery \"" + a[1] + "\" (use 1 or 2)";
      return std::nullopt;
    }
    bool insert = false;
    if (!ParseOnOff(a[2], "insert", "remove", &insert, error)) return std::nullopt;
    // Battery numbers on the command line are 1-based, while slot indexes are 0-based.
    const std::size_t slot = a[1] == "1" ? 0 : 1;
    return Apply([slot, insert](Machine& m, std::ostream&, std::string* e) {
      return m.SetBattery(slot, insert, e);
    });
  }
  if (command == "ac") {
    if (!NeedArgs(a, 2, "ac on|off", error)) return std::nullopt;
    bool on = false;
    if (!ParseOnOff(a[1], "on", "off", &on, error)) return std::nullopt;
    return Apply([on](Machine& m, std::ostream&, std::string*) { return m.SetAc(on); });
  }
  if (command == "speed") {
    if (!NeedArgs(a, 2, "speed X", error)) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double speed = std::strtod(a[1].c_str(), &end);
    // The empty check is needed because strtod on "" consumes nothing yet leaves end at the
    // terminator. errno catches out-of-range text such as "1e999", and the last tests bound the
    // result to 0 through 1000000.
    if (a[1].empty() || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(speed) ||
        speed < 0.0 || speed > 1e6) {
      *error = "speed must be a number from 0 to 1000000, not \"" + a[1] + "\"";
      return std::nullopt;
    }
    return Apply(
        [speed](Machine& m, std::ostream&, std::string* e) { return m.SetSpeed(speed, e); });
  }
  if (command == "fault") {
    if (!NeedArgs(a, 3, "fault NAME on|off", error)) return std::nullopt;
    const std::optional<Fault> fault = FindFault(a[1]);
    if (!fault) {
      *error = "unknown fault \"" + a[1] + "\" (faults: " + FaultNames() + ")";
      return std::nullopt;
    }
    bool on = false;
    if (!ParseOnOff(a[2], "on", "off", &on, error)) return std::nullopt;
    const Fault f = *fault;
    return Apply([f, on](Machine& m, std::ostream&, std::string*) { return m.SetFault(f, on); });
  }
  if (command == "ec") {
    // Checked before a[1] is read; each subcommand branch then checks its exact count.
    if (a.size() < 2) {
      *error = "missing argument: ec read ADDR | ec write ADDR VALUE";
      return std::nullopt;
    }
    if (a[1] == "read") {
      if (!NeedArgs(a, 3, "ec read ADDR", error)) return std::nullopt;
      unsigned address = 0;
      if (!ParseHex(a[2], "address", 0xFFFF, &address, error)) return std::nullopt;
      return Apply([address](Machine& m, std::ostream& out, std::string*) {
        Session session(m,
                        HostRequest::kObserve);  // looking does not disturb a running transaction
        char line[32];
        std::snprintf(line, sizeof line, "0x%04X: 0x%02X\n", address,
                      EcRamRead(session.state(), static_cast<std::uint16_t>(address)));
        out << line;
        return true;
      });
    }
    if (a[1] == "write") {
      if (!NeedArgs(a, 4, "ec write ADDR VALUE", error)) return std::nullopt;
      unsigned address = 0;
      unsigned value = 0;
      if (!ParseHex(a[2], "address", 0xFFFF, &address, error)) return std::nullopt;
      if (!ParseHex(a[3], "value", 0xFF, &value, error)) return std::nullopt;
      return Apply([address, value](Machine& m, std::ostream&, std::string*) {
        // Writing uses a default session, unlike the observe sessions used by ec read and dump.
        Session session(m);
        EcRamWrite(session.state(), static_cast<std::uint16_t>(address),
                   static_cast<std::uint8_t>(value));
        return true;
      });
    }
    *error = "unknown ec command \"" + a[1] + "\" (use read or write)";
    return std::nullopt;
  }
  if (command == "dump") {
    if (!NeedArgs(a, 3, "dump FROM TO", error)) return std::nullopt;
    unsigned from = 0;
    unsigned to = 0;
    if (!ParseHex(a[1], "address", 0xFFFF, &from, error)) return std::nullopt;
    if (!ParseHex(a[2], "address", 0xFFFF, &to, error)) return std::nullopt;
    if (from > to) {
      *error = "FROM is above TO";
      return std::nullopt;
    }
    return Apply([from, to](Machine& m, std::ostream& out, std::string*) {
      std::string text;
      {
        Session session(m, HostRequest::kObserve);
        // Rows start at FROM rounded down to a multiple of 16 so the columns line up. For example,
        // dump 13 21 prints rows 0010 and 0020, with blanks for 0010 to 0012 and for 0022 to 002F.
        // With TO at 0xFFFF, the loop ends when row reaches 0x10000.
        for (unsigned row = from & ~0xFu; row <= to; row += 16) {
          char line[8];
          std::snprintf(line, sizeof line, "%04X:", row);
          text += line;
          for (unsigned a2 = row; a2 < row + 16; ++a2) {
            if (a2 < from || a2 > to) {
              text += "   ";
            } else {
              std::snprintf(line, sizeof line, " %02X",
                            EcRamRead(session.state(), static_cast<std::uint16_t>(a2)));
              text += line;
            }
          }
          text += "\n";
        }
      }
      // The text is written only after the session's scope has ended, so the stream is never
      // written while the session is held.
      out << text;
      return true;
    });
  }
  *error = "unknown command \"" + command + "\" (" + kCommands + ")";
  return std::nullopt;
}

// The error as one line: control characters from echoed arguments are shown escaped.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Example: an argument containing a newline is echoed as \x0A, so the error stays on one line
    // of standard error.
    if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      line += escaped;
    } else {
      line += c;
    }
  }
  return line;
}

std::string HelpText() {
  return "usage: vnbctl COMMAND [ARGS]\n"
         "\n"
         "Inspects and steers the virtual notebook: the machine in the shared-memory segment\n"
         "/dev/shm/packwatch-vnb-<uid>, or /dev/shm/NAME when PACKWATCH_VNB=NAME is set. The\n"
         "first command that needs the machine creates it with the default profile.\n"
         "\n"
         "Commands:\n"
         "  status                      profile, AC, EC version, both batteries as a table\n"
         "  profile NAME                start the machine afresh as another profile\n"
         "  battery 1|2 remove|insert   pull or insert a battery pack\n"
         "  ac on|off                   plug or unplug the adapter\n"
         "  speed X                     run the machine's clock X times real time (0 stops it)\n"
         "  fault NAME on|off           switch a fault on or off\n"
         "  ec read ADDR                print one byte of EC RAM\n"
         "  ec write ADDR VALUE         write one byte of EC RAM\n"
         "  dump FROM TO                hex dump of EC RAM, sixteen bytes a line\n"
         "\n"
         "Addresses and values are hexadecimal, 0x optional (addresses up to 0xFFFF, values\n"
         "up to 0xFF).\n"
         "\n"
         "Profiles: " +
         ProfileNames() + ".\nFaults: " + FaultNames() +
         ".\n"
         "\n"
         "Options:\n"
         "  -h, --help                  this text\n"
         "  --version                   the version\n"
         "\n"
         "Exit status: 0 success; 1 the machine could not be reached; 2 bad input, with one line\n"
         "on standard error (nothing is changed).\n";
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help needs no machine: it neither creates nor touches one.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << HelpText();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "vnbctl " << PACKWATCH_VERSION << "\n";
    return 0;
  }
  std::string error;
  // Parsing comes before Machine::Open, so bad input exits with 2 without opening or creating the
  // machine.
  const std::optional<Apply> apply = Parse(args, &error);
  if (!apply) {
    err << "vnbctl: " << OneLine(error) << "\n";
    return kBadInput;
  }
  std::unique_ptr<Machine> machine = Machine::Open(Segment::NameFromEnvironment(), &error);
  if (!machine) {
    err << "vnbctl: " << OneLine(error) << "\n";
    return kNoMachine;
  }
  // A failure reported by the action itself, such as a rejected profile switch, also exits as bad
  // input.
  if (!(*apply)(*machine, out, &error)) {
    err << "vnbctl: " << OneLine(error) << "\n";
    return kBadInput;
  }
  return 0;
}

}  // namespace vnb::ctl
