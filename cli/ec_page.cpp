/*
 * Turns EC RAM bytes into text and back, compares two parsed dumps, and keeps the change history
 * behind the live watch page. FormatDump writes rows of sixteen aligned down to a multiple of 16,
 * and ParseDump reads those rows, or a raw run of bytes, into an address-sorted map. DiffDumps
 * walks two such maps side by side. WatchPage takes samples in order through Sample, which counts
 * them and records for each offset the sample in which its byte last changed; AgeOf and Render
 * derive every age from that counter.
 */
#include "cli/ec_page.h"

#include <cctype>
#include <cstdio>

namespace cli {
namespace {

// Ages 0 to 9 get a marker (and colour); age 10 or more is shown plain, which matches the "4 to 9
// ago" legend Render prints.
constexpr int kMarkedSamples = 10;

// Markers stay clear of hexadecimal digits; each matches one colour.
char AgeMarker(int age) {
  if (age == 0) return '*';
  if (age <= 3) return '+';
  return '.';
}

// Either case is accepted; -1 is the rejection value every caller tests for.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "XXXX:" at the start of the content marks a text dump.
bool LooksLikeTextDump(std::string_view content) {
  // The size test comes first so that reading content[4] stays in bounds; ParseDump also applies
  // this check to each line.
  if (content.size() < 5 || content[4] != ':') return false;
  for (int i = 0; i < 4; ++i) {
    if (HexDigit(content[static_cast<std::size_t>(i)]) < 0) return false;
  }
  return true;
}

// Standard ANSI SGR sequences: age 0 bold white on red, 1 to 3 bold yellow, older cyan. Render
// resets the colour after each cell.
const char* AgeColour(int age) {
  if (age == 0) return "\x1b[1;37;41m";
  if (age <= 3) return "\x1b[1;33m";
  return "\x1b[36m";
}

}  // namespace

std::string FormatDump(std::uint16_t from, const std::vector<std::uint8_t>& bytes) {
  std::string text;
  if (bytes.empty()) return text;
  // Widened to 32 bits so the last row can end at 0xFFFF without the row counter wrapping.
  // Example: from 0x0603 with 5 bytes gives last 0x0607, so one row 0600 is printed with three
  // leading and eight trailing blank cells.
  const std::uint32_t first = from;
  const std::uint32_t last = first + static_cast<std::uint32_t>(bytes.size()) - 1;
  char cell[8];
  // Rows start at `first` rounded down to a multiple of 16, so every row label ends in 0.
  for (std::uint32_t row = first & ~0xFu; row <= last; row += 16) {
    std::snprintf(cell, sizeof cell, "%04X:", static_cast<unsigned>(row));
    text += cell;
    for (std::uint32_t address = row; address < row + 16; ++address) {
      if (address < first || address > last) {
        // Three spaces keep the width of " XX", so columns stay aligned and ParseDump reads the
        // cell as an address that was not dumped.
        text += "   ";
      } else {
        std::snprintf(cell, sizeof cell, " %02X", bytes[address - first]);
        text += cell;
      }
    }
    text += "\n";
  }
  return text;
}

std::optional<DumpBytes> ParseDump(std::string_view content, std::optional<std::uint16_t> rawFrom,
                                   std::string* error) {
  // A std::map keeps addresses sorted, which the merge in DiffDumps relies on; a later row for the
  // same address overwrites an earlier one.
  DumpBytes bytes;
  if (rawFrom) {
    // Room up to the top of the address space. Example: from 0xFF00 leaves 256 bytes, so a
    // 257-byte file is refused and no address passes 0xFFFF. An empty file is refused too.
    const std::size_t room = 0x10000u - *rawFrom;
    if (content.empty() || content.size() > room) {
      *error = "a raw dump from " + std::to_string(*rawFrom) + " holds 1 to " +
               std::to_string(room) + " bytes, this file " + std::to_string(content.size());
      return std::nullopt;
    }
    for (std::size_t i = 0; i < content.size(); ++i) {
      bytes[static_cast<std::uint32_t>(*rawFrom + i)] = static_cast<std::uint8_t>(content[i]);
    }
    return bytes;
  }
  // Checking the first row here gives the hint about raw dumps; later bad lines get the per-line
  // message instead.
  if (!LooksLikeTextDump(content)) {
    *error = "it does not start with a dump row (\"0700: ...\"; raw dumps need --raw FROM)";
    return std::nullopt;
  }
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  // Lines are split on '\n'. `start` may step one past the end, which ends the loop, so a final
  // newline adds no extra line.
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    // Blank lines are counted as well, so the numbers in error messages match the file.
    ++lineNumber;
    // Drops a trailing CR, so files with CRLF line endings parse the same way.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!LooksLikeTextDump(line)) {
      *error = "line " + std::to_string(lineNumber) + " is not a dump row";
      return std::nullopt;
    }
    std::uint32_t row = 0;
    for (int i = 0; i < 4; ++i)
      row = row * 16 + static_cast<std::uint32_t>(HexDigit(line[static_cast<std::size_t>(i)]));
    // The row must be a multiple of 16 and the line at most 53 characters, so `column` stays
    // within 0 to 15 and `row + column` stays in the row. Example: "0603: ..." is refused.
    if ((row & 0xFu) != 0 || line.size() > 5 + 16 * 3) {
      *error = "line " + std::to_string(lineNumber) + " is not a dump row";
      return std::nullopt;
    }
    // Sixteen cells of three characters after "XXXX:"; a blank cell is an address not dumped.
    for (std::uint32_t column = 0; column < 16; ++column) {
      const std::size_t at = 5 + column * 3;
      // A line may stop after its last dumped cell, because trailing blanks are optional.
      if (at >= line.size()) break;
      const std::string_view cell = line.substr(at, 3);
      // An all-space cell, even one cut short by the end of the line, is skipped. A short cell
      // that holds a digit (such as " 5") fails the size test on the next line.
      if (cell.find_first_not_of(' ') == std::string_view::npos) continue;
      if (cell.size() != 3 || cell[0] != ' ' || HexDigit(cell[1]) < 0 || HexDigit(cell[2]) < 0) {
        *error = "line " + std::to_string(lineNumber) + " has a cell that is not a byte";
        return std::nullopt;
      }
      // Example: " 5A" gives 5 × 16 + 10 = 90.
      bytes[row + column] = static_cast<std::uint8_t>(HexDigit(cell[1]) * 16 + HexDigit(cell[2]));
    }
  }
  // A file of rows whose cells are all blank passes every line check but still holds no byte.
  if (bytes.empty()) {
    *error = "it holds no byte";
    return std::nullopt;
  }
  return bytes;
}

// Merges the two sorted maps in one pass, as in a merge sort; "--" stands for the side that lacks
// the address.
std::string DiffDumps(const DumpBytes& a, const DumpBytes& b) {
  std::string text;
  char line[32];
  auto emit = [&](std::uint32_t address, const std::uint8_t* before, const std::uint8_t* after) {
    char left[4] = "--";
    char right[4] = "--";
    if (before != nullptr) std::snprintf(left, sizeof left, "%02X", *before);
    if (after != nullptr) std::snprintf(right, sizeof right, "%02X", *after);
    std::snprintf(line, sizeof line, "%04X: %s -> %s\n", static_cast<unsigned>(address), left,
                  right);
    text += line;
  };
  auto ia = a.begin();
  auto ib = b.begin();
  while (ia != a.end() || ib != b.end()) {
    // `a` goes first when `b` is used up or `a`'s address is lower. Example: a = {0700: 5A}, b =
    // {} gives "0700: 5A -> --".
    if (ib == b.end() || (ia != a.end() && ia->first < ib->first)) {
      emit(ia->first, &ia->second, nullptr);
      ++ia;
    } else if (ia == a.end() || ib->first < ia->first) {
      emit(ib->first, nullptr, &ib->second);
      ++ib;
    } else {
      // An address present in both dumps is only printed when its values differ.
      if (ia->second != ib->second) emit(ia->first, &ia->second, &ib->second);
      ++ia;
      ++ib;
    }
  }
  return text;
}

// One entry per address from..to, each -1 until that byte changes.
WatchPage::WatchPage(std::uint16_t from, std::uint16_t to)
    : from_(from), to_(to), changedAt_(static_cast<std::size_t>(to - from) + 1, -1) {}

void WatchPage::Sample(const std::vector<std::uint8_t>& bytes) {
  ++samples_;
  // The first sample only stores the bytes, because there is nothing yet to compare them with.
  if (samples_ > 1) {
    // Only the overlap of the old and the new sample is compared, so a sample of a different
    // length marks no byte beyond the shorter one.
    for (std::size_t i = 0; i < bytes.size() && i < bytes_.size(); ++i) {
      if (bytes[i] != bytes_[i]) changedAt_[i] = samples_;
    }
  }
  bytes_ = bytes;
}

int WatchPage::AgeOf(std::uint16_t address) const {
  if (address < from_ || address > to_) return -1;
  const int at = changedAt_[address - from_];
  // Example: a byte changed in sample 5 has age 2 at sample 7, so it is shown with '+'.
  return at < 0 ? -1 : samples_ - at;
}

std::string WatchPage::Render(bool colour) const {
  char cell[32];
  std::snprintf(cell, sizeof cell, "EC 0x%04X-0x%04X", from_, to_);
  std::string text = cell;
  text += "  sample " + std::to_string(samples_) +
          "  (* changed in this sample, + 1 to 3 samples ago, . 4 to 9 ago)\n";
  for (std::uint32_t row = from_ & ~0xFu; row <= to_; row += 16) {
    std::snprintf(cell, sizeof cell, "%04X:", static_cast<unsigned>(row));
    text += cell;
    for (std::uint32_t address = row; address < row + 16; ++address) {
      // Each cell is four characters (space, two digits, marker), so a blank cell is four spaces.
      // Addresses past the last sample's length are blank too, which means the whole page is blank
      // before the first sample.
      if (address < from_ || address > to_ || address - from_ >= bytes_.size()) {
        text += "    ";
        continue;
      }
      const int age = AgeOf(static_cast<std::uint16_t>(address));
      const bool marked = age >= 0 && age < kMarkedSamples;
      const char marker = marked ? AgeMarker(age) : ' ';
      std::snprintf(cell, sizeof cell, "%02X", bytes_[address - from_]);
      text += ' ';
      if (colour && marked) {
        text += AgeColour(age);
        text += cell;
        // The reset comes before the marker, so only the two digits are coloured.
        text += "\x1b[0m";
      } else {
        text += cell;
      }
      text += marker;
    }
    text += "\n";
  }
  return text;
}

}  // namespace cli
