/*
 * Turns SIGINT and SIGTERM into a Qt signal by way of a pipe. The handler sets an atomic flag and
 * writes one byte to a non-blocking pipe. A QSocketNotifier on the read end calls Drain on the
 * event loop, which empties the pipe and emits requested. The pipe ends, the flag and the saved
 * handlers are file-scope state, and the destructor puts the saved handlers back before closing
 * the pipe.
 */
#include "gui/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace gui {

namespace {
int pipeEnds[2] = {-1, -1};
std::atomic<bool> signalSeen{false};
struct sigaction previousInt;
struct sigaction previousTerm;

// Does only an atomic store and a write(). When the pipe is full, the non-blocking write fails
// instead of blocking, and the flag is still set.
void OnSignal(int) {
  signalSeen.store(true);
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(pipeEnds[1], &byte, 1);
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  signalSeen.store(false);
  // If the pipe cannot be made, no handler is installed and notifier_ stays null, which the
  // destructor checks before restoring anything.
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

TerminationSignals::~TerminationSignals() {
  if (notifier_ == nullptr) return;
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  delete notifier_;
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

// Returns true as soon as the handler has run, even before the event loop has delivered Drain.
bool TerminationSignals::wasRequested() const { return requested_ || signalSeen.load(); }

void TerminationSignals::Drain() {
  char bytes[16];
  // Reads until the non-blocking pipe is empty, so several signals before one wake-up give a
  // single emission.
  while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {}
  requested_ = true;
  emit requested();
}

}  // namespace gui
