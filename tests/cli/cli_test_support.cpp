/*
 * Provides test helpers for a command-line program. Child starts the built packwatch-cli binary
 * with its stdout and stderr on pipes, or with stdout sent to a given file. A test can read its
 * output up to a deadline, send it signals, and reap it with Finish, which returns the exit status
 * and the remaining output. CliTest runs the CLI in-process instead, capturing both streams as
 * strings, and can also drive vnbctl and take a snapshot of machine state. Child's destructor
 * kills and reaps a child that was never finished.
 */
#include "tests/cli/cli_test_support.h"

#include "os/object_service.h"
#include "tests/support/vnbctl.h"
#include "vnb/com/hotkey_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

extern char** environ;

namespace clitest {
namespace {

// The program path is argv[0], and the child's stdout and stderr are dup2'd from outFd and errFd.
// argv points into words, so words must stay alive until posix_spawn returns. Returns the pid, or
// -1 if spawning fails.
int Spawn(const std::string& program, const std::vector<std::string>& args, int outFd, int errFd) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Reads until EOF or an error, so it blocks until every write end is closed.
void Drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

// Builds a local time that does not change between runs. tm_mon counts from zero, and tm_isdst of
// -1 lets mktime decide daylight saving. The result carries a 250 ms fraction.
std::chrono::system_clock::time_point FixedTime() {
  std::tm time{};
  time.tm_year = 2025 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 15;
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 7;
  time.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&time)) +
         std::chrono::milliseconds(250);
}

Child::Child(const std::vector<std::string>& args, const char* outputFile) {
  int out[2];
  int err[2];
  // If either pipe cannot be created, the constructor returns without spawning anything.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  const int file = outputFile != nullptr ? open(outputFile, O_WRONLY | O_CLOEXEC) : -1;
  pid_ = Spawn(std::string(PACKWATCH_BIN_DIR) + "/packwatch-cli", args, file >= 0 ? file : out[1],
               err[1]);
  // The parent closes its copies of the write ends so that reads see EOF once the child exits.
  if (file >= 0) close(file);
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

// Appends to out_ until it holds at least the given number of newlines or the patience runs out,
// polling in 50 ms slices. It returns all output so far, not only the new lines.
std::string Child::ReadLines(int lines, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto count = [&] { return static_cast<int>(std::count(out_.begin(), out_.end(), '\n')); };
  while (count() < lines && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{outFd_, POLLIN, 0};
    if (poll(&entry, 1, 50) != 1) continue;
    char buffer[4096];
    const ssize_t n = read(outFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    out_.append(buffer, static_cast<std::size_t>(n));
  }
  return out_;
}

void Child::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

Result Child::Finish(std::chrono::milliseconds patience) {
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (pid_ > 0) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // A death by signal is reported shell-style, so SIGKILL (9) gives 137.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // On timeout, returns without reading any output and leaves the child for the destructor.
    if (std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Output already read by ReadLines stays in out_, so result.out holds the complete stdout.
  Drain(outFd_, out_);
  result.out = out_;
  Drain(errFd_, result.err);
  return result;
}

void CliTest::SetUp() {
  E2eTest::SetUp();
  // As packwatch-cli's entry does.
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
}

Result CliTest::Run(const std::vector<std::string>& args, const cli::RunOptions& options) {
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.status = cli::Run(args, out, err, options);
  result.out = out.str();
  result.err = err.str();
  return result;
}

bool CliTest::Vnbctl(const std::vector<std::string>& args) {
  // True only when vnbctl exits with status 0.
  return testing_support::RunVnbctl(args).status == 0;
}

CliTest::Observed CliTest::Observe() {
  vnb::Session observe(machine(), vnb::HostRequest::kObserve);
  const vnb::MachineState& state = observe.state();
  Observed seen{};
  for (std::size_t i = 0; i < vnb::kBatterySlots; ++i) seen.slots[i] = state.slots[i];
  seen.acPlugged = state.config.acPlugged != 0;
  return seen;
}

}  // namespace clitest
