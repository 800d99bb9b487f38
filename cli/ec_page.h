// EC RAM as text: the dump format, reading dumps back, the differences between two dumps and
// the live page of `ec watch`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Rows of sixteen: "0600: 5A 00 ..." with blanks for addresses outside FROM..TO.
// `bytes` holds the values of from..to.
std::string FormatDump(std::uint16_t from, const std::vector<std::uint8_t>& bytes);

// Address -> value. A text dump (the format above, every line a whole row) keeps its
// addresses; with `rawFrom` the content is the bytes of `ec dump --raw` from that address, at
// most up to 0xFFFF. Anything else is no dump: null, and `*error` says why.
using DumpBytes = std::map<std::uint32_t, std::uint8_t>;
std::optional<DumpBytes> ParseDump(std::string_view content, std::optional<std::uint16_t> rawFrom,
                                   std::string* error);

// One line per address whose value differs or that only one dump holds:
// "0672: 00 -> 01", "0700: 5A -> --". Empty when the dumps agree.
std::string DiffDumps(const DumpBytes& a, const DumpBytes& b);

// The page `ec watch` redraws each sample. A byte changed in this sample is marked '*', one
// changed 1 to 3 samples ago '+', 4 to 9 samples ago '.'; on a terminal the same bytes are
// coloured as well (red, yellow, cyan).
class WatchPage {
 public:
  WatchPage(std::uint16_t from, std::uint16_t to);
  void Sample(const std::vector<std::uint8_t>& bytes);
  std::string Render(bool colour) const;
  int samples() const { return samples_; }
  // Samples since the byte at `address` last changed; -1 when it never changed.
  int AgeOf(std::uint16_t address) const;

 private:
  std::uint16_t from_;
  std::uint16_t to_;
  int samples_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::vector<int> changedAt_;  // sample number of the last change, -1 never
};

}  // namespace cli
