// `report`: the information report the window's "Save LOG" saves, written whole or not at all,
// never over an existing file unless asked to.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "formats/report_file.h"
#include "interp/battery_report.h"
#include "interp/file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cli {

int ReportCommand(const std::vector<std::string>& args, Context& context) {
  const Words words = SplitWords(args, 1, {"--force"}, {});
  ExpectPositional(words, 0, 1, "report [--force] [FILE]");
  const bool force = words.Has("--force");

  CliSession cli(context.err(), context.machine());
  if (!cli.Open() || !cli.Refresh()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  // The report builder runs the verdict, which may cache its row: it works on copies, as the
  // window's Save LOG does.
  interp::BatteryInfo first = s.Snapshot(0);
  interp::BatteryInfo second = s.Snapshot(1);
  const std::string bytes = interp::EncodeFileText(formats::BuildReportText(
      interp::BuildBatteryReport(first), interp::BuildBatteryReport(second), s.powerWizData()));

  std::string path;
  if (!words.positional.empty()) {
    path = words.positional[0];
  } else {
    const std::tm local = LocalTime(context.Now());
    path = formats::ProposedReportPath(first.manufacturerName, first.serialNumber, local).string();
    // A second report in the same minute gets the seconds in its name.
    std::error_code ignored;
    if (!force && std::filesystem::exists(path, ignored)) {
      char seconds[8];
      std::snprintf(seconds, sizeof seconds, "%02d.log", local.tm_sec);
      path = path.substr(0, path.size() - 4) + seconds;
    }
  }
  if (const int error = WriteFileWhole(path, bytes, force)) {
    if (error == EEXIST) {
      context.Error("packwatch-cli: \"" + path + "\" exists; --force replaces it");
      return kExitFailed;
    }
    return context.FileError("write", path, error);
  }
  return context.Print(path + "\n") ? kExitOk : context.OutputFailed();
}

}  // namespace cli
