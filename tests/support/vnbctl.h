// Test helper: a built program (vnbctl, the window program) run as a user would run it.
#pragma once

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace testing_support {

// What a run printed and how it ended (exit code, or -1 when it did not exit).
struct VnbctlRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program at `path` with `args` and this process's environment. Standard output and
// standard error are read as they come, so neither can fill and stall the program.
inline VnbctlRun RunProgram(const std::string& path, const std::vector<std::string>& args) {
  VnbctlRun run;
  // Everything the child needs is ready before the fork: between fork and exec it only
  // redirects and closes descriptors, which is safe while other threads of the test run.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec, so a process another thread starts meanwhile keeps no write end open.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  ChildProcess child([&] {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    execv(path.c_str(), argv.data());
    return 127;
  });
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  int openPipes = 2;
  while (openPipes > 0) {
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  run.status = child.Wait();
  return run;
}

// Runs the built vnbctl with `args` on the machine the test process uses (PACKWATCH_VNB is
// inherited).
inline VnbctlRun RunVnbctl(const std::vector<std::string>& args) {
  return RunProgram(std::string(PACKWATCH_BIN_DIR) + "/vnbctl", args);
}

}  // namespace testing_support
