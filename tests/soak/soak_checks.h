// The judgements the soak makes, apart from the program it drives, so that they can be tested
// on hand-made data: the monitor log read back, the memory slope, and whether a record agreed
// with the machine within a refresh.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace soak {

// ---- The monitor log ------------------------------------------------------------------------

struct LogVerdict {
  long lines = 0;         // data lines (the header not counted)
  long firstCounter = 0;  // counter of the first data line
  long lastCounter = 0;
  std::vector<std::string> faults;  // what is wrong, first few only
  bool ok() const { return faults.empty(); }
};

// The file's bytes: a four-line header, then lines "[counter] H: M: S     " with one or two
// groups of nine battery columns, every line ending in CR LF, counters rising by one from the
// first, the time of day never going back except across midnight.
LogVerdict CheckLog(const std::string& bytes);

// ---- Memory ---------------------------------------------------------------------------------

struct Sample {
  double seconds;  // since the start of the run
  double value;
};

// Least-squares slope of the samples (value per second); 0 with fewer than two samples.
double Slope(const std::vector<Sample>& samples);

// ---- Records against the machine ------------------------------------------------------------

// The values of one battery that the program's record and the machine must share.
struct Reading {
  bool present = false;
  std::uint16_t voltage = 0;
  std::uint8_t relativeStateOfCharge = 0;
  std::uint16_t remaining = 0;
  std::uint16_t serial = 0;
  bool acPresent = false;  // read with the pack: a record without its pack shows false
  bool identity = true;    // the record carries the pack's identity (not over I2C)
};

// The machine's readings of one battery over the last seconds, oldest first.
class MachineHistory {
 public:
  explicit MachineHistory(double keepSeconds) : keep_(keepSeconds) {}

  // `disturbed`: a bus fault was on, so the program may rightly show something else.
  void Add(double seconds, const Reading& reading, bool disturbed);

  // How long ago (seconds before `now`) the machine last showed each of the record's values,
  // taking the oldest of the fields: the record's lag behind the machine. Nothing when a
  // value was not seen in the kept history. Not judged when a disturbed reading lies within
  // `window` seconds before `now`, or when two readings there lie more than `maxGap` apart
  // (the watcher was held up and may have missed a value the program saw).
  struct Agreement {
    bool judged = false;       // false: skipped (disturbed, or too little history)
    bool agreed = false;       // every value was seen within the history
    double lag = 0.0;          // seconds; meaningful when agreed
    std::string disagreement;  // the first field that was not seen
  };
  Agreement Judge(double now, const Reading& record, double window, double maxGap = 1e9) const;

 private:
  struct Entry {
    double seconds;
    Reading reading;
    bool disturbed;
  };
  double keep_;
  std::deque<Entry> entries_;
};

}  // namespace soak
