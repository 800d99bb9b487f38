// Renders the strip chart as the monitor sets it up, fed with a made-up discharge, and saves the
// snapshot and the on-screen control to PNG files for a look: chart_preview [folder].
#include "monitor/monitor_chart_setup.h"
#include "monitor/oscope_ctrl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();

  QWidget window;
  window.resize(460, 300);
  bool temperature = true, voltage = true, current = true, throttle = true;
  monitor::COScopeCtrl chart;
  chart.SetAxisFlags({&temperature, &voltage, &current, &throttle});
  chart.Create(&window, QRect(10, 10, 426, 266));
  monitor::SetUpMonitorChart(chart);

  for (int i = 0; i < 220; ++i) {
    const double t = i;
    const double load = i % 60 < 35 ? -1800.0 : 600.0;
    const double values[4] = {31.0 + t * 0.05 + (load < 0 ? 3.0 : 0.0),
                              12600.0 - t * 8.0 + load * 0.4, load + 150.0 * std::sin(t / 3.0),
                              load < -1000.0 && i % 60 > 10 ? 15.0 : 5.0};
    chart.AppendPoints(values);
  }
  window.show();
  const QString snapshot = folder + QStringLiteral("/chart_snapshot.png");
  const monitor::SnapshotResult result = chart.SaveBitmap(snapshot, QDateTime::currentDateTime());
  std::printf("%s\n", qPrintable(result.Message()));
  window.grab().save(folder + QStringLiteral("/chart_window.png"));
  // Corners at four times the size, to check pixels by eye.
  const QImage picture(snapshot);
  picture.copy(0, 0, 140, 100)
      .scaled(560, 400)
      .save(folder + QStringLiteral("/chart_zoom_left.png"));
  picture.copy(280, 180, 140, 100)
      .scaled(560, 400)
      .save(folder + QStringLiteral("/chart_zoom_right.png"));
  return result.ok() ? 0 : 1;
}
