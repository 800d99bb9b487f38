/*
 * Reads a bounded prefix of the health table file, cuts it back to whole lines and splits it into
 * rows of key, value and threshold. ParseHealthTable works on bytes alone. LoadHealthTable adds
 * the size limit and marks truncation, and the record overload hands whatever was loaded, an empty
 * table included, to the first battery's record.
 */
#include "formats/health_table.h"

#include "interp/file_text.h"
#include "interp/number_text.h"

#include <fstream>
#include <string>

namespace formats {
namespace {

// Stops once `wanted` fields are found and skips empty ones: "a,,b,c,d" with 3 gives a, b and c.
std::vector<std::string_view> SplitFields(std::string_view line, std::size_t wanted) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size() && fields.size() < wanted) {
    std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) comma = line.size();
    if (comma > start) fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

std::wstring LowerAsciiLetters(std::string_view field) {
  std::wstring key = interp::WidenLatin1(field);
  for (wchar_t& c : key) {
    // Only A to Z are lowered; Latin-1 letters above 0x7F keep their case.
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return key;
}

}  // namespace

HealthTableLoad ParseHealthTable(std::string_view bytes) {
  HealthTableLoad load;
  load.outcome = HealthTableLoad::Outcome::kLoaded;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // A CR is stripped only before an LF; a last line without LF keeps any trailing CR.
    if (end < bytes.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = next;
    ++lineNumber;

    const std::vector<std::string_view> fields = SplitFields(line, 3);
    // An empty line has no fields, so a blank line in the middle also stops the table; the rows
    // before it stay.
    if (fields.size() < 2) {
      load.outcome = HealthTableLoad::Outcome::kShortLine;
      load.shortLineNumber = lineNumber;
      break;
    }
    load.items.push_back({LowerAsciiLetters(fields[0]), interp::WidenLatin1(fields[1]),
                          fields.size() > 2 ? interp::ParseDecimalSaturating(fields[2]) : 0});
  }
  return load;
}

HealthTableLoad LoadHealthTable(const std::filesystem::path& file) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(file, ignored)) return {};  // missing, or a folder
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // One byte past the limit tells a file that is longer.
  std::string bytes(kHealthFileReadLimit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return {};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const bool truncated = bytes.size() > kHealthFileReadLimit;
  if (truncated) {
    // A line cut by the limit is no line of the file.
    const std::size_t lastLineEnd = bytes.rfind('\n', kHealthFileReadLimit - 1);
    bytes.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
  }
  HealthTableLoad load = ParseHealthTable(bytes);
  load.truncated = truncated;
  return load;
}

HealthTableLoad LoadHealthTable(interp::BatteryRecord& firstBattery,
                                const std::filesystem::path& file) {
  HealthTableLoad load = LoadHealthTable(file);
  // Shared read-only from here: no refresh copies the rows.
  firstBattery.SetHealthTable(load.items);
  return load;
}

}  // namespace formats
