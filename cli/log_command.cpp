// `log`: one record per sample on a fixed-rate schedule, as the monitor's fixed-width log, CSV or
// JSON lines, to standard output or a file; a summary of the run on the error stream.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/readings.h"
#include "cli/sample_schedule.h"
#include "formats/monitor_log.h"

#include <optional>

namespace cli {
namespace {

using formats::WithCrLf;

enum class Format { kFixed, kCsv, kJson };

}  // namespace

int LogCommand(const std::vector<std::string>& args, Context& context) {
  const Words words =
      SplitWords(args, 1, {"--csv", "--fixed", "--json"}, {"--interval", "--count"});
  ExpectPositional(words, 0, 1, "log [--interval S] [--count N] [--fixed|--csv|--json] [FILE]");
  // Each Has counts as 0 or 1, so a sum above 1 means more than one format flag was given.
  if (words.Has("--csv") + words.Has("--fixed") + words.Has("--json") > 1) {
    throw UsageError("--fixed, --csv and --json exclude each other");
  }
  const std::chrono::milliseconds interval = ParseInterval(words, 1.0);
  const long count = ParseCount(words);
  // The fixed-width format is the default when no format flag is given.
  const Format format = words.Has("--csv")    ? Format::kCsv
                        : words.Has("--json") ? Format::kJson
                                              : Format::kFixed;
  const std::optional<std::string> path =
      words.positional.empty() ? std::nullopt : std::optional<std::string>(words.positional[0]);

  CliSession cli(context.err(), context.machine());
  // The first sample uses this refresh, which is why the loop refreshes only from sample 2 on.
  if (!cli.Open() || !cli.Refresh()) return kExitFailed;
  session::ProgramSession& s = cli.session();
  // Reads the second battery's present flag under its record lock; the fixed-width header and file
  // layout depend on it.
  auto battery2Present = [&] {
    return s.record(1).WithLock([](const interp::BatteryInfo& info) { return info.present; });
  };

  // Where the records go: the monitor's own log file, a CSV or JSON file, or standard output.
  formats::MonitorLog fixedFile;
  AppendFile file;
  bool headerDue = format == Format::kCsv;
  if (path && format == Format::kFixed) {
    if (const std::error_code error = fixedFile.Open(*path, battery2Present())) {
      return context.FileError("open", *path, error.value());
    }
  } else if (path) {
    if (const int error = file.Open(*path)) return context.FileError("open", *path, error);
    // Appending to a CSV file that already has content skips the header.
    headerDue = headerDue && file.empty();  // a CSV file gets its header once
  } else if (format == Format::kFixed) {
    if (!context.Print(WithCrLf(formats::LogHeader(battery2Present())))) {
      return context.OutputFailed();
    }
  }

  SampleSchedule schedule(context.Monotonic(), interval);
  RunSummary summary;
  long samples = 0;
  int status = kExitOk;
  bool outputFailed = false;
  // A count of 0 keeps sampling until a stop or a failed wait.
  for (long sample = 1; count == 0 || sample <= count; ++sample) {
    // The first sample runs at once. Later samples wait for the schedule, and a wait that returns
    // false ends the run.
    if (sample > 1 && !context.WaitUntil(schedule.due())) break;
    if (context.Stopped()) break;
    // Marks the start of this sample; the schedule counts late samples from these marks.
    schedule.Begin(context.Monotonic());
    // A failed refresh ends the loop with a failure status, but the file is still closed and the
    // summary still printed.
    if (sample > 1 && !cli.Refresh()) {
      status = kExitFailed;
      break;
    }
    const interp::BatteryInfo b1 = s.Snapshot(0);
    const interp::BatteryInfo b2 = s.Snapshot(1);
    const auto time = context.Now();
    summary.Add(b1, b2);
    ++samples;

    std::string text;
    if (format == Format::kFixed) {
      const std::tm local = LocalTime(time);
      const formats::LogTime logTime{local.tm_hour, local.tm_min, local.tm_sec};
      if (path) {
        if (const std::error_code error = fixedFile.WriteLine(logTime, b1, b2)) {
          return context.FileError("write", *path, error.value());
        }
        // MonitorLog writes the fixed-width line itself, so the shared write below is skipped.
        continue;
      }
      text = WithCrLf(formats::LogLine(static_cast<int>(sample), logTime, b1, b2));
    } else {
      const Node record = LogRecord(sample, time, ReadMachine(cli), b1, b2);
      // The CSV header goes in front of the first record only; clearing the flag for JSON as well
      // is harmless.
      if (headerDue) text = CsvHeader(record);
      headerDue = false;
      text += format == Format::kCsv ? CsvRow(record) : RenderJson(record, true);
    }
    if (path) {
      if (const int error = file.Write(text)) return context.FileError("write", *path, error);
    } else if (!context.Print(text)) {
      // A failed print to standard output stops the loop; after closing, OutputFailed is returned
      // instead of the summary.
      outputFailed = true;
      break;
    }
  }
  if (path && format == Format::kFixed) {
    if (const std::error_code error = fixedFile.Close()) {
      return context.FileError("close", *path, error.value());
    }
  } else if (path) {
    if (const int error = file.Close()) return context.FileError("close", *path, error);
  }
  if (outputFailed) return context.OutputFailed();
  // The summary goes to the error stream, so it never mixes with records sent to standard output.
  context.Error(summary.Line(samples, schedule.late()));
  return status;
}

}  // namespace cli
