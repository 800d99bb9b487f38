// Both battery panels fed live by the program session from this process's own virtual notebook,
// with the session's start-up done the way the main window does it. Private current,
// temporary-files and runtime folders; the machine is reset to a profile by Start().
#pragma once

#include "app/battery_panel.h"
#include "gui/ui_queue.h"
#include "session/program_session.h"

#include <QWidget>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {
class MachineSandbox;
}  // namespace testing_support

namespace panel_test {

// A throttle set-point word of battery `slot` (0 or 1) in EC RAM, read with vnbctl (hi byte,
// then lo byte); -1 when vnbctl does not answer.
int SetPointWordInEc(std::size_t slot, bool throttleOn);
// Writes one with vnbctl, behind the program's back.
void WriteSetPointWordInEc(std::size_t slot, bool throttleOn, int word);

class LivePanels : public session::ISessionHost {
 public:
  LivePanels();
  ~LivePanels();
  LivePanels(const LivePanels&) = delete;
  LivePanels& operator=(const LivePanels&) = delete;

  // A fresh machine of `profile` with its clock stopped, the session started through the EC
  // identity check, and both panels created as the main window creates them. Empty on success,
  // else what failed.
  std::string Start(const char* profile);
  // One refresh of both batteries, drawn by both panels; false when it did not arrive in time.
  bool RefreshOnce();

  app::CBat& panel(int index) { return *panels_[index]; }
  session::ProgramSession& session() { return *session_; }
  QWidget& window() { return *window_; }
  // Boxes the session asked for (worker or user-interface thread).
  std::vector<std::wstring> sessionMessages() const;

  void BatteryRefreshed(int index) override;
  void ShowMessage(std::wstring text, std::wstring caption, bool ownedByMainWindow) override;
  void ReleaseWaitingMessages() override {}

 private:
  void Stop();

  std::unique_ptr<testing_support::MachineSandbox> sandbox_;
  std::unique_ptr<gui::UiQueue> queue_;
  std::unique_ptr<session::ProgramSession> session_;
  bool cycleCountReadable_ = false;  // the session's, for the panels
  std::unique_ptr<QWidget> window_;
  app::CBat* panels_[2] = {nullptr, nullptr};
  int refreshes_ = 0;  // user-interface thread
  mutable std::mutex mutex_;
  std::vector<std::wstring> messages_;
};

}  // namespace panel_test
