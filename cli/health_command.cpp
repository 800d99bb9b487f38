// `health FILE`: what each line of a BatteryHealth.txt would do, without touching the EC.
#include "cli/command.h"
#include "formats/health_table.h"
#include "interp/file_text.h"
#include "interp/invalid_argument.h"

#include <climits>
#include <cstdio>
#include <optional>
#include <sstream>

namespace cli {
namespace {

// The 1 MiB cap is passed to ReadInputFile, which refuses larger files.
constexpr std::size_t kHealthFileLimit = 1 << 20;

// Control characters and backslashes of the file shown as escapes, so the echo is one line.
std::string Escaped(const std::string& text) {
  // Example: a tab becomes "\x09" and a backslash is doubled, so the echo can't be split across
  // lines or confused with an escape. Bytes 0x80 and above pass through unchanged.
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out;
}

// The third field of each line as written (the threshold's text), in line order; empty when
// the line has none. Fields are split as the table's loader splits them.
std::vector<std::optional<std::string>> ThresholdTexts(const std::string& bytes) {
  std::vector<std::optional<std::string>> texts;
  std::istringstream in(bytes);
  // Every line, including a blank one, adds one entry. Empty fields are dropped before counting,
  // so "a,,b,c" has the fields a, b and c, and its third field is "c".
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');) {
      if (!field.empty()) fields.push_back(field);
    }
    texts.push_back(fields.size() >= 3 ? std::optional<std::string>(fields[2]) : std::nullopt);
  }
  return texts;
}

// What is wrong with a threshold, or empty.
std::string ThresholdProblem(const std::optional<std::string>& text, std::int32_t threshold) {
  if (!text) return "no threshold: 0 is used";
  // `sign` is 1 when the text starts with '+' or '-', so the digit check starts after it.
  const std::size_t sign = !text->empty() && (text->front() == '-' || text->front() == '+');
  // A bare sign, or any character that is not a digit after the sign (such as "12a"), is reported
  // with the value the loader used instead.
  if (text->size() == sign || text->find_first_not_of("0123456789", sign) != std::string::npos) {
    return "the threshold \"" + Escaped(*text) +
           "\" is not a whole number: " + std::to_string(threshold) + " is used";
  }
  // A value at either int32 limit is treated as saturated. Example: "99999999999" is loaded as
  // 2147483647.
  if (threshold == INT32_MAX || threshold == INT32_MIN) {
    return "the threshold " + Escaped(*text) + " is out of range: it saturates to " +
           std::to_string(threshold);
  }
  // Any cycle count is above a negative threshold, so every matching pack passes.
  if (threshold < 0) return "a negative threshold: every matching pack passes";
  return {};
}

}  // namespace

int HealthCommand(const std::vector<std::string>& args, Context& context) {
  const Words words = SplitWords(args, 1, {}, {});
  // Exactly one positional argument, the file.
  ExpectPositional(words, 1, 1, "health FILE");
  const std::string& file = words.positional[0];
  std::string problem;
  const std::optional<std::string> bytes = ReadInputFile(file, kHealthFileLimit, &problem);
  if (!bytes) {
    context.Error(problem);
    return kExitFailed;
  }
  // The loader's items and the raw threshold texts both come from the same bytes and are indexed
  // by the same i below.
  const formats::HealthTableLoad load = formats::ParseHealthTable(*bytes);
  const std::vector<std::optional<std::string>> thresholds = ThresholdTexts(*bytes);

  std::ostringstream text;
  for (std::size_t i = 0; i < load.items.size(); ++i) {
    const interp::BatteryHealthItem& item = load.items[i];
    const std::string key = interp::NarrowLatin1(item.key);
    const std::string value = Escaped(interp::NarrowLatin1(item.value));
    text << "line " << i + 1 << ": " << Escaped(key) << "," << value << "," << item.threshold
         << " -> ";
    // The first row that matches wins, so a row with the same selector as an earlier one is
    // never used.
    std::optional<std::size_t> earlier;
    // The search stops at the first earlier row with the same key and value; that is the row the
    // program would use.
    for (std::size_t j = 0; j < i && !earlier; ++j) {
      if (load.items[j].key == item.key && load.items[j].value == item.value) earlier = j;
    }
    if (key == "chemistry[0]") {
      // The length check comes before the duplicate check, so a malformed row is reported as never
      // matching rather than as shadowed.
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
      text << "never matches: unknown key \"" << Escaped(key)
           << "\" (chemistry[0] or devicename)\n";
      continue;
    }
    text << " (battery 1 only): PASS above " << item.threshold << " cycles";
    const std::string thresholdProblem =
        ThresholdProblem(i < thresholds.size() ? thresholds[i] : std::nullopt, item.threshold);
    if (!thresholdProblem.empty()) text << " (" << thresholdProblem << ")";
    text << "\n";
  }
  const bool shortLine = load.outcome == formats::HealthTableLoad::Outcome::kShortLine;
  // Loading stopped at a line with too few fields. The report is still printed, but the command
  // exits with a failure.
  if (shortLine) {
    text << "line " << load.shortLineNumber << ": fewer than two fields -> loading stops here; the "
         << "program reports \"" << interp::kInvalidParameterMessage
         << "\" and ignores the rest of the file\n";
  }
  // "no entries" is only printed when no short line already explains why nothing loaded.
  if (load.items.empty() && !shortLine) text << "no entries\n";
  text << "Packs that match no line, and battery 2 always, use the default: PASS above "
       << interp::DefaultHealthItem().threshold << " cycles. Any pack with a life capacity of 70 % "
       << "or more passes.\n";
  if (!context.Print(text.str())) return context.OutputFailed();
  return shortLine ? kExitFailed : kExitOk;
}

}  // namespace cli
