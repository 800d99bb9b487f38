// "BatteryHealth.txt" as anyone may write it: the rows must match an independent reading of
// the same bytes, and the short-line outcome must name the line that stopped the loading.
#include "formats/health_table.h"
#include "fuzz/fuzz_check.h"
#include "interp/number_text.h"

#include <string>
#include <vector>

namespace {

struct Row {
  std::wstring key;
  std::wstring value;
  std::int32_t threshold;
};

// The file read the slow, obvious way: lines at LF (a CR before the LF belongs to the line end),
// fields at commas with empty fields dropped, the first line with fewer than two fields ends it.
std::vector<Row> ReferenceRows(std::string_view bytes, bool* stopped, std::size_t* stopLine) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(bytes[i]);
    }
  }
  if (!current.empty()) lines.push_back(current);

  std::vector<Row> rows;
  *stopped = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : lines[n] + ",") {
      if (c != ',') {
        field.push_back(c);
      } else if (!field.empty()) {
        fields.push_back(field);
        field.clear();
      }
    }
    if (fields.size() < 2) {
      *stopped = true;
      *stopLine = n + 1;
      break;
    }
    std::wstring key = fuzz::Widen(fields[0]);
    for (wchar_t& c : key) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + (L'a' - L'A'));
    }
    rows.push_back({key, fuzz::Widen(fields[1]),
                    fields.size() > 2 ? interp::ParseDecimalSaturating(fields[2]) : 0});
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const formats::HealthTableLoad load = formats::ParseHealthTable(bytes);

  bool stopped = false;
  std::size_t stopLine = 0;
  const std::vector<Row> rows = ReferenceRows(bytes, &stopped, &stopLine);

  FUZZ_CHECK(load.items.size() == rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK(load.items[i].key == rows[i].key);
    FUZZ_CHECK(load.items[i].value == rows[i].value);
    FUZZ_CHECK(load.items[i].threshold == rows[i].threshold);
  }
  FUZZ_CHECK((load.outcome == formats::HealthTableLoad::Outcome::kShortLine) == stopped);
  FUZZ_CHECK(load.ShouldReportInvalidArgument() == stopped);
  if (stopped) FUZZ_CHECK(load.shortLineNumber == stopLine);
  if (!stopped) FUZZ_CHECK(load.outcome == formats::HealthTableLoad::Outcome::kLoaded);
  return 0;
}
