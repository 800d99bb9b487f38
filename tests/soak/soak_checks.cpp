/*
 * Checks a monitor log read back as bytes, fits a least-squares slope to memory samples, and
 * judges a program record against a rolling history of machine readings. CheckLog walks the bytes
 * one CR LF line at a time. It checks the first four lines against the header's shapes and every
 * later line against one regex, carrying the previous counter and time of day forward to check
 * order. MachineHistory::Add keeps entries in time order and drops old ones. Judge first refuses a
 * window that is disturbed or has gaps, then searches newest-first for the last match of each
 * field.
 */
#include "tests/soak/soak_checks.h"

#include <cstdio>
#include <regex>

namespace soak {
namespace {

// At most this many faults are kept per log; later ones are dropped without notice.
constexpr std::size_t kMaxFaults = 5;

// Faults carry the one-based line number within the log so the report can point at the bad line.
void Note(LogVerdict& verdict, long line, const std::string& what) {
  if (verdict.faults.size() >= kMaxFaults) return;
  verdict.faults.push_back("line " + std::to_string(line) + ": " + what);
}

}  // namespace

LogVerdict CheckLog(const std::string& bytes) {
  LogVerdict verdict;
  // One battery's nine columns as the monitor writes them.
  static const std::string kColumns =
      R"( *\d+% +\d+mV +-?\d+mA +-?\d+\.\doC +\d+mV +-?\d+mA +\d+mAh +\d+mAh +\d+)";
  // Groups 1 to 4 capture the bracketed counter and the hours, minutes and seconds, each time
  // field padded to two characters by a space or a digit; a second nine-column group after "    ||
  // " is optional.
  static const std::regex kLine(R"(\[ *(\d+)\] ([ \d]\d):([ \d]\d):([ \d]\d)     )" + kColumns +
                                "(    \\|\\|    " + kColumns + ")?");
  // A border line is one or more '+' characters and nothing else.
  static const std::regex kBorder(R"(\++)");

  std::size_t start = 0;
  long number = 0;
  long previousCounter = 0;
  long previousSecond = -1;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    ++number;
    // A final piece without CR LF still counts as a line, then ends the scan; a file that ends
    // exactly on CR LF never reaches this.
    if (end == std::string::npos) {
      Note(verdict, number, "cut short (no CR LF at the end of the file)");
      break;
    }
    const std::string line = bytes.substr(start, end - start);
    start = end + 2;
    // Splitting is on CR LF only, so a lone CR or LF stays inside the piece and is caught here;
    // such a line is not counted as data.
    if (line.find_first_of("\r\n") != std::string::npos) {
      Note(verdict, number, "a bare CR or LF inside the line");
      continue;
    }
    if (number <= 4) {
      const bool border = number == 1 || number == 4;
      if (border != std::regex_match(line, kBorder) || (!border && line.rfind("+ ", 0) != 0)) {
        Note(verdict, number, "not the header");
      }
      continue;
    }
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) {
      Note(verdict, number, "not a whole log line: \"" + line.substr(0, 60) + "\"");
      continue;
    }
    const long counter = std::stol(match[1].str());
    // Seconds of the day: 23:59:58 gives 86398. A smaller value after a larger one is allowed only
    // when the earlier one is over 86000 and the later one under 400, as across midnight.
    const long second = std::stol(match[2].str()) * 3600 + std::stol(match[3].str()) * 60 +
                        std::stol(match[4].str());
    // The first data line only sets firstCounter; every later line must be exactly one above the
    // previous counter.
    if (verdict.lines == 0) {
      verdict.firstCounter = counter;
    } else {
      if (counter != previousCounter + 1) {
        Note(verdict, number,
             "counter " + std::to_string(counter) + " after " + std::to_string(previousCounter));
      }
      // Across midnight the time of day starts again near zero.
      if (second < previousSecond && !(previousSecond > 86000 && second < 400)) {
        Note(verdict, number, "the time of day went back");
      }
    }
    // Updated even after a fault, so one lost line gives a single counter fault rather than one
    // per following line.
    previousCounter = counter;
    previousSecond = second;
    verdict.lastCounter = counter;
    ++verdict.lines;
  }
  // Fewer than four lines means the header itself is incomplete; empty input leaves the count at
  // 0.
  if (number < 4) Note(verdict, number, "no header");
  return verdict;
}

// Centres both coordinates on their means, then divides the sum of products by the sum of squared
// x deviations. For (0,10),(1,12),(2,14),(3,16): means 1.5 and 13, sxy 10, sxx 5, slope 2.
double Slope(const std::vector<Sample>& samples) {
  if (samples.size() < 2) return 0.0;
  double meanX = 0.0;
  double meanY = 0.0;
  for (const Sample& s : samples) {
    meanX += s.seconds;
    meanY += s.value;
  }
  meanX /= static_cast<double>(samples.size());
  meanY /= static_cast<double>(samples.size());
  double sxy = 0.0;
  double sxx = 0.0;
  for (const Sample& s : samples) {
    sxy += (s.seconds - meanX) * (s.value - meanY);
    sxx += (s.seconds - meanX) * (s.seconds - meanX);
  }
  // Samples that all share one time give sxx 0, which returns 0 instead of dividing.
  return sxx > 0.0 ? sxy / sxx : 0.0;
}

// Entries must arrive in time order, since pruning looks only at the front; an entry stays while
// it is at most keep_ seconds older than the newest.
void MachineHistory::Add(double seconds, const Reading& reading, bool disturbed) {
  entries_.push_back({seconds, reading, disturbed});
  while (!entries_.empty() && entries_.front().seconds < seconds - keep_) entries_.pop_front();
}

MachineHistory::Agreement MachineHistory::Judge(double now, const Reading& record, double window,
                                                double maxGap) const {
  Agreement agreement;
  // Not judged unless the history reaches a whole window before now: a first entry at 0.5 with now
  // 1.0 and window 1.0 is refused.
  if (entries_.empty() || entries_.front().seconds > now - window) return agreement;
  // The gap check starts from the oldest entry, so the first entry inside the window is measured
  // from the one before it.
  double previous = entries_.front().seconds;
  for (const Entry& e : entries_) {
    // Entries later than now are ignored here and in the field search.
    if (e.seconds > now) break;
    if (e.seconds >= now - window && (e.disturbed || e.seconds - previous > maxGap))
      return agreement;
    previous = e.seconds;
  }
  agreement.judged = true;

  // The latest time the machine showed a value equal to the record's.
  struct Field {
    const char* name;
    bool (*same)(const Reading&, const Reading&);
  };
  static const Field kPresence[] = {
      {"present", [](const Reading& a, const Reading& b) { return a.present == b.present; }},
  };
  // A record without its pack holds no values (AC included: it is read with the pack).
  static const Field kValues[] = {
      {"AC", [](const Reading& a, const Reading& b) { return a.acPresent == b.acPresent; }},
      {"voltage", [](const Reading& a, const Reading& b) { return a.voltage == b.voltage; }},
      {"RSOC", [](const Reading& a,
                  const Reading& b) { return a.relativeStateOfCharge == b.relativeStateOfCharge; }},
      {"remaining capacity",
       [](const Reading& a, const Reading& b) { return a.remaining == b.remaining; }},
      {"serial number",
       [](const Reading& a, const Reading& b) { return !b.identity || a.serial == b.serial; }},
  };
  // Searches newest-first for an entry at or before now whose field matches. lag takes the largest
  // age over all fields, so it is the age of the oldest value the record shows. Only the first
  // missing field's name is kept.
  auto judge = [&](const Field& field) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->seconds > now) continue;
      // Values of a pack count only from readings in which the pack was there.
      if (field.same(it->reading, record) && (!record.present || it->reading.present)) {
        agreement.lag = std::max(agreement.lag, now - it->seconds);
        return true;
      }
    }
    if (agreement.disagreement.empty()) agreement.disagreement = field.name;
    return false;
  };
  bool all = true;
  // judge is called before the && so every field is searched even after a mismatch, keeping lag
  // and the first disagreement complete.
  for (const Field& f : kPresence) all = judge(f) && all;
  // A record without its pack is compared on presence only.
  if (record.present) {
    for (const Field& f : kValues) all = judge(f) && all;
  }
  agreement.agreed = all;
  return agreement;
}

}  // namespace soak
