// CMonitor: the monitor window. Samples the selected battery's temperature, voltage and current
// and one throttle status bit on its own timer, draws them in the strip chart, writes one log
// line per sample while logging, and saves a picture of the chart. Closing it only hides it;
// sampling goes on while it is hidden.
#pragma once

#include "formats/monitor_log.h"
#include "gui/template_dialog.h"

#include <QRect>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace interp {
class BatteryRecord;
}

namespace monitor {

class COScopeCtrl;
class CSetRange;
class RunTimeFace;

class CMonitor : public gui::TemplateDialog {
 public:
  enum class State { kIdle, kRunning, kPaused };

  // Template 147, no owner, created hidden, with its chart and its hidden Y-range dialog.
  CMonitor();
  ~CMonitor() override;

  // Not owned. The word is the main window's copy of the EC's throttle status byte.
  void SetThrottleStatus(const std::uint32_t* word);
  // Not owned: the main window's records of battery 1 and battery 2.
  void SetBatteries(interp::BatteryRecord* battery1, interp::BatteryRecord* battery2);

  QRect mainRect;    // the main window's screen rectangle, stored by the main window
  int dockMode = 1;  // 0 free, 1 right of the main window, 2 left

  // The main window, on each of its moves, stores mainRect and then calls this: in dock mode 1
  // or 2 the monitor moves beside the main window as its own move handler places it.
  void DockToMain();

  // Handlers, public so the main window and tests can drive them as a click would.
  void OnStartStop();              // 1011: Start, Stop or Continue
  void OnReset();                  // 1078
  void OnKillFocusSamplingTime();  // 1080 loses focus
  void OnTimer();                  // one sampling tick
  void OnPath();                   // 1040
  void OnSave();                   // 1090
  void OnDropDownBattery();        // 1054 opens its list
  void OnScroll(int position);     // 1020 moved
  void OnChannelClicked(int id);   // 1087, 1088, 1089, 1082
  void OnSetRange();               // 1091

  State state() const { return state_; }
  bool running() const { return running_; }
  float samplePeriod() const { return samplePeriod_; }
  float runTime() const { return runTime_; }
  // The sampling timer's interval in milliseconds (what the next Start uses) and whether it runs.
  int timerInterval() const { return timer_.interval(); }
  bool timerActive() const { return timer_.isActive(); }
  const QString& logPath() const { return logPath_; }
  const QString& bitmapPath() const { return bitmapPath_; }
  int logCounter() const { return log_.counter(); }
  bool logOpen() const { return log_.IsOpen(); }
  COScopeCtrl* scope() const { return scope_.get(); }
  CSetRange* rangeDialog() const { return rangeDialog_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void ApplyState(State state);
  void OpenLog();
  void CloseLog();
  void StopLogging(const QString& text);
  void PlaceDocked(const QRect& monitor);

  std::unique_ptr<COScopeCtrl> scope_;
  std::unique_ptr<CSetRange> rangeDialog_;
  std::unique_ptr<RunTimeFace> runTimeFace_;
  QTimer timer_;
  formats::MonitorLog log_;
  State state_ = State::kIdle;
  bool running_ = false;
  bool validating_ = false;
  float samplePeriod_ = 1.0f;
  float runTime_ = 0.0f;
  QString logPath_;
  QString bitmapPath_;
  // Label switches handed to the chart (temperature, voltage, current, throttle).
  bool showTemperature_ = true;
  bool showVoltage_ = true;
  bool showCurrent_ = true;
  bool showThrottle_ = false;
  interp::BatteryRecord* batteries_[2] = {nullptr, nullptr};
  const std::uint32_t* throttleStatus_ = nullptr;
};

}  // namespace monitor
