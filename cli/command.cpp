/*
 * Shared helpers behind every command. SplitWords sorts a command's words into flags, valued
 * options and positionals, and the Parse functions check numbers, so bad usage surfaces as a
 * UsageError before any EC work starts. Context carries the output and error streams and the
 * RunOptions hooks: Print latches the first failed write, and OutputFailed turns that failure into
 * the exit status. The clock and the waiting also go through Context, so injected clocks and the
 * stop flag drive the sampling loops. The file helpers use POSIX descriptors directly:
 * ReadInputFile reads a bounded regular file, WriteFileWhole gives a finished temporary file the
 * final name, and AppendFile keeps one descriptor open for appending.
 */
#include "cli/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

namespace cli {

// Returns a pointer into `values`, valid only while this Words lives, or null when the option was
// not given.
const std::string* Words::Value(const std::string& option) const {
  const auto found = values.find(option);
  return found == values.end() ? nullptr : &found->second;
}

Words SplitWords(const std::vector<std::string>& args, std::size_t first,
                 const std::set<std::string>& flags, const std::set<std::string>& valued) {
  Words words;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A word of two or more characters starting with '-' is an option, and a lone "-" is
    // positional; so "-5" is taken as an option and refused as unknown.
    if (word.size() > 1 && word[0] == '-' && word != "-") {
      if (flags.count(word) != 0) {
        words.flags.insert(word);
      } else if (valued.count(word) != 0) {
        if (i + 1 >= args.size()) throw UsageError(word + " needs a value");
        // The next word becomes the value whatever it looks like, so `--interval --count` gives
        // --interval the value "--count"; a repeated option keeps its last value.
        words.values[word] = args[++i];
      } else {
        throw UsageError("unknown option \"" + word + "\"");
      }
    } else {
      words.positional.push_back(word);
    }
  }
  return words;
}

void ExpectPositional(const Words& words, std::size_t least, std::size_t most, const char* usage) {
  if (words.positional.size() < least) throw UsageError(std::string("missing argument: ") + usage);
  if (words.positional.size() > most) {
    // Names the first surplus word: with most 2 and the words a b c, the message quotes "c".
    throw UsageError("unexpected argument \"" + words.positional[most] + "\": " + usage);
  }
}

std::uint32_t ParseHex(const std::string& text, std::uint32_t limit, const char* what) {
  // The 0x prefix is skipped only when something follows it; "0x" alone leaves no digits and is
  // refused below.
  const std::size_t start =
      text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
  const bool digits = text.size() > start &&
                      text.find_first_not_of("0123456789abcdefABCDEF", start) == std::string::npos;
  char limitText[16];
  std::snprintf(limitText, sizeof limitText, "0x%X", limit);
  if (!digits) {
    throw UsageError(std::string("not a hexadecimal ") + what + ": \"" + text +
                     "\" (hexadecimal digits with an optional 0x)");
  }
  std::uint64_t value = 0;
  // The loop stops as soon as the value passes `limit`, and at that point the 64-bit total is at
  // most limit×16+15, so a long digit string cannot overflow. With limit 0xFF, "0x1FF" goes 0x1,
  // 0x1F, 0x1FF, and is then refused as over 0xFF.
  for (std::size_t i = start; i < text.size() && value <= limit; ++i) {
    const char c = text[i];
    // (c | 0x20) folds 'A'–'F' to lower case; the character set was checked above, so every c here
    // is a hexadecimal digit.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  if (value > limit) {
    throw UsageError(std::string(what) + " over " + limitText + ": \"" + text + "\"");
  }
  return static_cast<std::uint32_t>(value);
}

std::chrono::milliseconds ParseInterval(const Words& words, double fallback) {
  double seconds = fallback;
  if (const std::string* text = words.Value("--interval")) {
    char* end = nullptr;
    seconds = std::strtod(text->c_str(), &end);
    // strtod alone would accept "1e3", "inf", "-1" or "0x10". Allowing only digits and dots, and
    // requiring strtod to consume the whole text, refuses those and "1.2.3" as well.
    const bool number = !text->empty() && end == text->c_str() + text->size() &&
                        text->find_first_not_of("0123456789.") == std::string::npos;
    if (!number || !std::isfinite(seconds) || seconds < kIntervalFloorSeconds ||
        seconds > kIntervalCeilingSeconds) {
      throw UsageError("--interval takes seconds from 0.05 to 86400, not \"" + *text + "\"");
    }
  }
  // Rounded to whole milliseconds: 0.05 gives 50 ms, and 1.2345 gives 1235 ms because llround
  // rounds halves away from zero.
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

long ParseCount(const Words& words) {
  const std::string* text = words.Value("--count");
  if (text == nullptr) return 0;
  // Nine digits at most keeps stol within long and the range within 999999999; "0" and "000" are
  // refused, while "007" gives 7.
  if (text->empty() || text->size() > 9 ||
      text->find_first_not_of("0123456789") != std::string::npos || std::stol(*text) == 0) {
    throw UsageError("--count takes a whole number from 1 to 999999999, not \"" + *text + "\"");
  }
  return std::stol(*text);
}

std::tm LocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm local{};
  // localtime_r fills a tm owned by the caller, so concurrent callers do not share the static
  // buffer that localtime uses.
  localtime_r(&seconds, &local);
  return local;
}

std::string IsoTime(std::chrono::system_clock::time_point time) {
  const std::tm local = LocalTime(time);
  // Subtracting the time floored to whole seconds leaves 0 to 999 ms, also for times before the
  // epoch.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          time - std::chrono::floor<std::chrono::seconds>(time))
                          .count();
  // tm_gmtoff is in seconds east of UTC: 19800 gives 330 minutes, printed +05:30, and -16200 gives
  // -270, printed -04:30.
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis), offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
}

bool Context::Print(std::string_view text) {
  // Once a write has failed, later calls write nothing and return false, so a command can stop at
  // its next Print.
  if (failed_) return false;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
  failed_ = !out_.good();
  return !failed_;
}

int Context::OutputFailed() {
  // Without an outputError hook the failure counts as EPIPE, a reader that went away, and ends
  // with status 0 and no message.
  const int error = options_.outputError ? options_.outputError() : EPIPE;
  if (error == EPIPE) return kExitOk;
  Error(std::string("packwatch-cli: cannot write standard output: ") + std::strerror(error));
  return kExitFailed;
}

void Context::Error(const std::string& line) {
  err_ << line << "\n";
  err_.flush();
}

int Context::FileError(const std::string& what, const std::string& path, int error) {
  Error("packwatch-cli: cannot " + what + " \"" + path + "\": " + std::strerror(error));
  return kExitFailed;
}

std::chrono::system_clock::time_point Context::Now() const {
  return options_.now ? options_.now() : std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point Context::Monotonic() const {
  return options_.monotonic ? options_.monotonic() : std::chrono::steady_clock::now();
}

bool Context::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  // With an injected waiter the stop flag is still checked afterwards, so a waiter that returns
  // true after Ctrl+C still ends the loop.
  if (options_.waitUntil) return options_.waitUntil(deadline) && !Stopped();
  for (;;) {
    if (Stopped()) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    // Sleeps at most 20 ms at a time, so a stop is noticed within one slice; a deadline already
    // past returns true at once.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit,
                                         std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = "packwatch-cli: cannot read \"" + path + "\": " + why;
    return std::nullopt;
  };
  // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the S_ISREG check
  // below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const std::string why = info.st_mode == 0       ? std::string(std::strerror(errno))
                            : S_ISDIR(info.st_mode) ? std::string("it is a folder")
                                                    : std::string("not a regular file");
    ::close(fd);
    return fail(why);
  }
  // The size is checked here before reading and the running total again below, because st_size may
  // be out of date by the time the bytes are read.
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    ::close(fd);
    return fail("larger than " + std::to_string(limit) + " bytes");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int why = errno;
      ::close(fd);
      return fail(std::strerror(why));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) {
      ::close(fd);
      return fail("larger than " + std::to_string(limit) + " bytes");
    }
  }
  ::close(fd);
  return bytes;
}

namespace {

// Loops over partial writes and retries EINTR. Returns 0 or an errno value; a write of zero bytes
// becomes EIO so the loop cannot spin.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int WriteFileWhole(const std::string& path, std::string_view bytes, bool replace) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The temporary file lives in the target's folder so that rename or link stays within one file
  // system. For "report.log" it is "./.report.log.XXXXXX", and mkostemp replaces the Xs.
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  // mkostemp creates the file readable by its owner only; 0644 gives the final file the usual
  // permissions.
  if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
  // Flushed to disk before it takes the name, so the name is given to data already written out.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    // A hard link never replaces an existing name; rename does.
    if (replace ? ::rename(temporary.c_str(), path.c_str()) != 0
                : ::link(temporary.c_str(), path.c_str()) != 0) {
      error = errno;
    }
  }
  // After a link the temporary file is a second name for the same file and is removed. After a
  // successful rename it no longer exists. After any failure it is removed.
  if (!replace || error != 0) ::unlink(temporary.c_str());
  return error;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

int AppendFile::Open(const std::string& path) {
  // O_APPEND puts every write at the current end of the file, even when another process appends to
  // it too.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return errno;
  struct stat info {};
  if (fstat(fd_, &info) != 0) return errno;
  // Records whether the file was empty when opened, so a caller can write a header only for a new
  // or empty file; a successful non-empty Write clears it.
  empty_ = info.st_size == 0;
  return 0;
}

int AppendFile::Write(std::string_view bytes) {
  const int error = WriteAll(fd_, bytes);
  if (error == 0 && !bytes.empty()) empty_ = false;
  return error;
}

int AppendFile::Close() {
  const int fd = fd_;
  // The descriptor is forgotten before close, so the destructor never closes it a second time,
  // whether or not close fails.
  fd_ = -1;
  return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

}  // namespace cli
