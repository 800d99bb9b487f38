// CPackwatchDlg: the main window. Its initialisation is the program's start-up, its timer the
// run loop's tick, its destruction the shutdown; the hardware side of all three is the
// session's (session/program_session.h), the windows are this class's.
#pragma once

#include "gui/status_bar.h"
#include "gui/template_dialog.h"
#include "gui/tool_tips.h"
#include "gui/ui_queue.h"
#include "session/program_session.h"
#include "session/session_host.h"

#include <QFont>
#include <QIcon>
#include <QSize>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace gui {
class HotKey;
}
namespace monitor {
class CMonitor;
}
namespace powerwiz {
class CWiz;
}

namespace app {

class CBat;

inline constexpr char kProgramTitle[] = "Packwatch 3.2.13";

class CPackwatchDlg : public gui::TemplateDialog, public session::ISessionHost {
  Q_OBJECT

 public:
  explicit CPackwatchDlg(session::SessionOptions options = {});
  ~CPackwatchDlg() override;

  // The start-up sequence. False when a step failed: the window was never shown and has been
  // shut down already.
  bool OnInitDialog();
  // The shutdown of everything the start-up made, in order; runs once (also from the destructor).
  void OnDestroy();

  // --- Handlers ---------------------------------------------------------------------------------
  void OnTimer();
  void OnToggleBatteryCount();  // click on 1006 or 1007
  void OnInformation();         // click on 1002
  void OnShowMonitor();         // click on 1016
  void OnShowPowerWiz();        // click on 1013
  void OnSaveReport();          // click on 1015
  void OnHotKey(int id);        // Ctrl+Q
  void ReadEcByte();
  void WriteEcByte();
  void LayoutWindow();
  void CreateStatusBar();
  void UpdateStatusBar();

  // --- What the window holds --------------------------------------------------------------------
  session::ProgramSession& session() { return session_; }
  CBat* panel(int index) const { return panels_[index].get(); }
  powerwiz::CWiz* wiz() const { return wiz_.get(); }
  monitor::CMonitor* monitorWindow() const { return monitor_.get(); }
  gui::StatusBar* statusBar() const { return statusBar_; }
  gui::ToolTipControl& toolTip() { return toolTip_; }
  gui::UiQueue& uiQueue() { return uiQueue_; }
  const QFont& labelFont() const { return labelFont_; }
  bool twoBatteryView() const { return twoBatteryView_; }
  // The outer size LayoutWindow gave the window (caption and borders included).
  QSize layoutWindowSize() const { return layoutWindowSize_; }
  bool startupFailed() const { return startupFailed_; }
  // Ticks of timer 5 since the start.
  long tickCount() const { return tickCount_; }

  // The block shared with the monitor; its last member is the EC's throttle status word.
  struct MonitorLink {
    std::uint32_t throttleStatus = 0;
  };
  const MonitorLink& monitorLink() const { return monitorLink_; }

  // --- session::ISessionHost ------------------------------------------------------------------
  void BatteryRefreshed(int index) override;
  void ShowMessage(std::wstring text, std::wstring caption, bool ownedByMainWindow) override;
  void ReleaseWaitingMessages() override;

  // SIGINT, SIGTERM or the session ending: dismisses every open box, releases the worker and
  // closes the window, whatever step the start-up or the run loop is in.
  void OnTerminationRequested();
  bool shutdownRequested() const { return shutdownRequested_; }

 protected:
  bool PreTranslateKey(QKeyEvent* event, QWidget* target) override;
  void OnOK() override {}      // Enter never closes the main window
  void OnCancel() override {}  // nor does Escape
  void moveEvent(QMoveEvent* event) override;

 private:
  bool CheckEcIdentity();
  void CreateChildWindows();
  void CreateBatteryPanel(int index);
  void CreateMonitor();
  void SetUpToolTips();
  void LoadHealthTable();
  void DockMonitor();
  void StartupFailed();
  QSize WindowDecoration() const;

  QIcon icon_;
  session::ProgramSession session_;
  std::unique_ptr<CBat> panels_[2];
  QFont labelFont_;
  bool cycleCountReadable_ = false;  // the session's, for the panels
  bool twoBatteryView_ = false;      // both battery panels shown, not only battery 1's
  MonitorLink monitorLink_;
  std::unique_ptr<powerwiz::CWiz> wiz_;
  std::unique_ptr<monitor::CMonitor> monitor_;
  bool monitorCreated_ = false;  // the monitor docks to the window once it exists
  gui::ToolTipControl toolTip_;
  QWidget* panelFrames_[2] = {nullptr, nullptr};
  gui::StatusBar* statusBar_ = nullptr;
  QString machineText_;  // the machine read, shown at the right of the status bar
  std::unique_ptr<gui::HotKey> hotKey_;
  QTimer timer_;  // the window's timer 5
  long tickCount_ = 0;

  gui::UiQueue uiQueue_;
  // The worker's boxes: it waits here for the answer, or for the release at shutdown. Shared
  // with the boxes' callbacks, which may outlive a wait.
  struct WorkerBoxes {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
  };
  std::shared_ptr<WorkerBoxes> workerBoxes_ = std::make_shared<WorkerBoxes>();
  bool shutdownRequested_ = false;
  QSize layoutWindowSize_;
  bool startupFailed_ = false;
  bool destroyed_ = false;
};

}  // namespace app
