// Test helper for work that has to happen in another process: a forked child running a function.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace testing_support {

// A forked child that runs `body` and leaves with its return value as the exit code (through
// _exit, so the parent's exit handlers and buffered output do not run twice; a body that needs
// them calls std::exit itself). A child that was neither waited for nor killed is killed and
// reaped when the object goes, so a failing assertion never leaves one behind.
class ChildProcess {
 public:
  template <typename Body>
  explicit ChildProcess(Body body) : pid_(fork()) {
    if (pid_ == 0) _exit(body());
  }
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(other.pid_), running_(std::exchange(other.running_, false)), signal_(other.signal_) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess() {
    if (running_) Kill();
  }

  // False when the fork failed.
  bool started() const { return pid_ > 0; }
  // The child's process id, also after it was waited for.
  pid_t pid() const { return pid_; }

  // Waits for the child to end: its exit code, or -1 when it was ended by a signal (see
  // signal()) or cannot be waited for.
  int Wait() {
    if (!std::exchange(running_, false)) return -1;
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    if (waited > 0 && WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends the child with SIGKILL and reaps it.
  void Kill() {
    if (running_) kill(pid_, SIGKILL);
    Wait();
  }
  // The signal that ended the child, once waited for; 0 when none did.
  int signal() const { return signal_; }

 private:
  pid_t pid_;
  bool running_ = pid_ > 0;
  int signal_ = 0;
};

// Runs `body` in a forked child and waits for it: its exit code, or -1 (see ChildProcess).
template <typename Body>
int RunInChild(Body body) {
  return ChildProcess(std::move(body)).Wait();
}

}  // namespace testing_support
