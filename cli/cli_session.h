// The program's start-up and refresh, run for a command line: the same ProgramSession the
// window uses, with a host that prints its boxes on standard error instead of showing them.
#pragma once

#include "session/program_session.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace cli {

// Boxes become lines on the error stream ("caption: text"); the worker's refresh notices wake
// whoever waits for a refresh. The error stream is shared with the command's own error lines,
// so every write to it goes through Print.
class CliHost final : public session::ISessionHost {
 public:
  explicit CliHost(std::ostream& err) : err_(err) {}

  void BatteryRefreshed(int index) override;
  void ShowMessage(std::wstring text, std::wstring caption, bool ownedByMainWindow) override;
  void ReleaseWaitingMessages() override {}

  void Print(const std::string& line);
  // Waits (bounded) until battery 2's refresh after `before` has been reported.
  bool WaitForRefreshAfter(long before);
  long refreshes();

 private:
  std::ostream& err_;
  std::mutex mutex_;
  std::condition_variable changed_;
  long refreshes_ = 0;  // completed refreshes of both batteries
};

// A started session: Open() runs the window's start-up without the single-instance name (the
// command line runs beside the program) and without windows; the destructor runs the window's
// shutdown, so no library copy is left behind.
class CliSession {
 public:
  CliSession(std::ostream& err, const session::Machine& machine = session::DefaultMachine());
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // False after printing why; the caller exits with status 1.
  bool Open();

  // One refresh of both records by the worker, then the Power Wiz readings, as a timer tick
  // does; the records' health check follows presence as the panels set it. False (printed)
  // when the worker did not finish in time.
  bool Refresh();

  session::ProgramSession& session() { return *session_; }
  const session::EcIdentity& identity() const { return identity_; }
  CliHost& host() { return host_; }

 private:
  CliHost host_;
  std::unique_ptr<session::ProgramSession> session_;
  session::EcIdentity identity_;
};

// Latin-1 bytes of a wide text (what the window would show).
std::string Narrow(const std::wstring& text);

}  // namespace cli
