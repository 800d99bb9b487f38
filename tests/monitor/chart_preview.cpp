// Renders the strip chart as the monitor sets it up, fed with a made-up discharge, and saves the
// snapshot and the on-screen control to PNG files for a look: chart_preview [folder].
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
  chart.SetRange(0.0, 50.0);
  chart.SetLineRange(0, 0, 50);
  chart.SetLineRange(1, 0, 20000);
  chart.SetLineRange(2, -2000, 3000);
  chart.SetLineRange(3, 0, 50);
  chart.SetXUnits(QString());
  chart.SetYUnits(QString());
  chart.SetLineName(0, QStringLiteral("Temperature"));
  chart.SetLineName(1, QStringLiteral("Voltage"));
  chart.SetLineName(2, QStringLiteral("Current"));
  chart.SetLineName(3, QStringLiteral("Throttle"));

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
