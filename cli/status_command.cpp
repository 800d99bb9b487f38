// `status`: both batteries, AC, the EC and the Power Wiz figures, once.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/readings.h"

namespace cli {

// Copies the machine description, EC identity and backend settings from the opened session into
// one StatusContext. The identity texts are narrowed to byte strings for the tree.
StatusContext MachineContext(CliSession& cli) {
  session::ProgramSession& s = cli.session();
  StatusContext context;
  context.machineKind = std::string(session::MachineKindName(s.machine().kind));
  context.machineName = s.machine().name;
  context.host = s.IsHost();
  context.ecVersion = Narrow(cli.identity().versionText);
  context.chipLabel = Narrow(cli.identity().chipLabel);
  context.alternateMap = s.alternateMap() ? 1 : 0;
  context.ecDriverMode = s.ecDriverMode();
  context.backendKind = s.backendKind();
  context.cycleCountReadable = s.cycleCountReadable();
  return context;
}

// Only the AC state is read here; the tree receives it separately from the context.
MachineReadings ReadMachine(CliSession& cli) {
  session::ProgramSession& s = cli.session();
  return {.acPresent = s.AcPresent(), .acSourceFlag = s.AcSourceFlag()};
}

// Prints one status snapshot. A malformed command line throws UsageError before any session is
// opened, so a bad argument never touches the machine. With neither flag, the text form is
// printed.
int StatusCommand(const std::vector<std::string>& args, Context& context) {
  const Words words = SplitWords(args, 1, {"--json", "--csv"}, {});
  ExpectPositional(words, 0, 0, "status [--json|--csv]");
  if (words.Has("--json") && words.Has("--csv"))
    throw UsageError("--json and --csv exclude each other");

  CliSession cli(context.err(), context.machine());
  // Refresh runs only after Open succeeds; either failure returns kExitFailed before any output is
  // built.
  if (!cli.Open() || !cli.Refresh()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  const Node tree = StatusTree(MachineContext(cli), context.Now(), ReadMachine(cli), s.Snapshot(0),
                               s.Snapshot(1), s.powerWizData());
  const std::string text = words.Has("--json")  ? RenderJson(tree)
                           : words.Has("--csv") ? CsvHeader(tree) + CsvRow(tree)
                                                : RenderText(tree);
  return context.Print(text) ? kExitOk : context.OutputFailed();
}

}  // namespace cli
