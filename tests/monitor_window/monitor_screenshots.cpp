// Renders the monitor running on sample data (all four channels) and the Y-range dialog to PNG
// files for review and for the documentation: monitor_screenshots [folder] (default
// /tmp/monitor-shots).
#include "gui/prompt_recorder.h"
#include "interp/battery_record.h"
#include "monitor/monitor_window.h"
#include "monitor/set_range_dialog.h"
#include "tests/support/battery_packs.h"

#include <QApplication>
#include <QDir>

#include <cmath>
#include <cstdio>

namespace {

bool Save(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Packwatch");
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/monitor-shots";
  QDir().mkpath(folder);
  gui::PromptRecorder prompts;
  gui::ScopedPrompts scopedPrompts(prompts);

  interp::BatteryRecord battery1(1);
  interp::BatteryRecord battery2(2);
  std::uint32_t throttleWord = 0;
  monitor::CMonitor window;
  window.SetBatteries(&battery1, &battery2);
  window.SetThrottleStatus(&throttleWord);
  window.Check(1082)->click();             // Throttle Status
  window.Combo(1083)->setCurrentIndex(0);  // battery 1's throttle bit
  window.Button(1011)->click();
  // On screen while it samples, as a user watches it: each sample is painted as it comes.
  window.show();

  // A discharge that grows past the throttle set-point and falls back: the pack warms, its
  // voltage sags, and bit 0 follows the current.
  for (int tick = 0; tick < 170; ++tick) {
    const double load = 0.5 + 0.5 * std::sin(tick / 18.0);
    const interp::BatteryInfo info = testing_support::PresentPack(
        1, {.voltage = static_cast<std::uint16_t>(12300 - tick * 6 - 900 * load),
            .current = static_cast<std::int16_t>(-400 - 1500 * load),
            .temperature = static_cast<float>(29.0 + tick * 0.04 + 3.0 * load)});
    battery1.Publish(info);
    throttleWord = info.current < -1500 ? 1u : 0u;
    window.OnTimer();
    QApplication::processEvents();
  }
  bool ok = Save(window, folder + "/monitor.png");

  monitor::CSetRange& range = *window.rangeDialog();
  range.OnDeltaPos(106, -1);  // the temperature upper limit one step up, not applied yet
  ok = Save(range, folder + "/y-range.png") && ok;
  range.reject();
  return ok ? 0 : 1;
}
