// packwatch-cli's entry: the same resources and object service as the program, Ctrl+C ends a
// running log or watch through the normal shutdown.
#include "cli/cli.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "vnb/com/hotkey_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

std::atomic<bool> stopRequested{false};

// Our output on a descriptor of its own: the bridge library prints its failure lines to the
// process's standard output, and they must not end up in a JSON document or a log.
class FdBuffer final : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~FdBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const char* p = pbase();
    while (p < pptr()) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        return -1;
      }
      p += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

 public:
  // The errno of the first failed write; 0 while every write went through.
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  char buffer_[4096];
};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) { stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
  hw::SetResourceFinder(resources::FindResource);
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());

  // Ctrl+C and termination end the command after the current sample, so the session shuts down
  // in order and deletes the library copies it wrote; a closed pipe shows as a failed write
  // (EPIPE), which ends the command quietly.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  cli::RunOptions options;
  options.stop = &stopRequested;
  options.terminal = isatty(STDOUT_FILENO) == 1;
  const char* noColour = std::getenv("NO_COLOR");
  options.colour = options.terminal && (noColour == nullptr || noColour[0] == '\0');

  // Descriptor 1 goes to standard error for the libraries; our output keeps the original.
  const int outFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int status = 0;
  {
    FdBuffer buffer(outFd >= 0 ? outFd : STDOUT_FILENO);
    std::ostream out(&buffer);
    if (outFd >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    options.outputError = [&buffer] { return buffer.error(); };
    const std::vector<std::string> args(argv + 1, argv + argc);
    status = cli::Run(args, out, std::cerr, options);
  }
  return status;
}
