// One sample set of the monitor's chart (AppendPoints, then one paint of a 420 x 260 client
// rendered offscreen into an image) against a Qt Charts view of the same size doing the same job
// (four line series as wide as the visible plot, one point appended to each and the oldest
// removed, then rendered). Both run in one process; the last line gives the ratio.
//
// BM_MonitorWindowSample: one sampling tick of the monitor window shown on the offscreen platform
// (the tick's handler, then the paint pass it asks for: the run time and the chart's new
// columns), the user-interface thread's whole cost of a sample. Under callgrind
// (--benchmark_filter=MonitorWindow --benchmark_min_time=0.05) its instruction counts are
// repeatable where timings on a shared machine are not. With 16 MiB touched between samples the
// caches have lost what a sample reads, as in the running program.
#include "interp/battery_record.h"
#include "monitor/monitor_chart_setup.h"
#include "monitor/monitor_window.h"
#include "monitor/oscope_ctrl.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QValueAxis>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 426;  // 420 x 260 client inside the 3-pixel window edge
constexpr int kHeight = 266;

// A made-up discharge: temperature, voltage, current and the throttle bit.
void Sample(long i, double values[4]) {
  const double t = static_cast<double>(i);
  const bool load = i % 60 < 35;
  values[0] = 31.0 + std::fmod(t * 0.05, 15.0) + (load ? 3.0 : 0.0);
  values[1] = 12600.0 - std::fmod(t * 8.0, 4000.0) + (load ? -700.0 : 250.0);
  values[2] = (load ? -1800.0 : 600.0) + 150.0 * std::sin(t / 3.0);
  values[3] = load && i % 60 > 10 ? 15.0 : 5.0;
}

void BM_ScopeCtrlSample(benchmark::State& state) {
  bool on[4] = {true, true, true, true};
  monitor::COScopeCtrl chart;
  chart.SetAxisFlags({&on[0], &on[1], &on[2], &on[3]});
  chart.Create(nullptr, QRect(0, 0, kWidth, kHeight));
  monitor::SetUpMonitorChart(chart);
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  long i = 0;
  double values[4];
  for (; i < 500; ++i) {  // a full history first
    Sample(i, values);
    chart.AppendPoints(values);
  }
  for (auto _ : state) {
    Sample(i++, values);
    chart.AppendPoints(values);
    chart.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_QtChartsSample(benchmark::State& state) {
  // As many points per series as the strip chart shows: 328 plot pixels at 2 per sample.
  constexpr int kPoints = 328 / 2 + 1;
  const double lower[4] = {0, 0, -2000, 0};
  const double range[4] = {50, 20000, 5000, 50};
  auto* chart = new QChart;
  QLineSeries* series[4];
  const char* names[4] = {"Temperature", "Voltage", "Current", "Throttle"};
  auto* axisX = new QValueAxis;
  auto* axisY = new QValueAxis;
  axisY->setRange(0.0, 1.0);
  axisY->setTickCount(11);
  axisX->setTickCount(10);
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);
  long i = 0;
  double values[4];
  for (int s = 0; s < 4; ++s) {
    series[s] = new QLineSeries;
    series[s]->setName(QString::fromLatin1(names[s]));
    chart->addSeries(series[s]);
    series[s]->attachAxis(axisX);
    series[s]->attachAxis(axisY);
  }
  for (; i < kPoints; ++i) {
    Sample(i, values);
    for (int s = 0; s < 4; ++s) {
      series[s]->append(static_cast<double>(i), (values[s] - lower[s]) / range[s]);
    }
  }
  QChartView view(chart);
  view.resize(kWidth, kHeight);
  view.show();
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Sample(i, values);
    for (int s = 0; s < 4; ++s) {
      series[s]->remove(0);
      series[s]->append(static_cast<double>(i), (values[s] - lower[s]) / range[s]);
    }
    axisX->setRange(static_cast<double>(i - kPoints + 1), static_cast<double>(i));
    ++i;
    QCoreApplication::sendPostedEvents();
    static_cast<QWidget&>(view).render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_MonitorWindowSample(benchmark::State& state) {
  interp::BatteryRecord battery1(1);
  interp::BatteryRecord battery2(2);
  std::uint32_t throttleStatus = 0;
  monitor::CMonitor window;
  window.SetBatteries(&battery1, &battery2);
  window.SetThrottleStatus(&throttleStatus);
  window.show();
  window.OnStartStop();
  long i = 0;
  double values[4];
  const auto sample = [&] {
    Sample(i++, values);
    interp::BatteryInfo info(1);
    info.present = true;
    info.temperature = static_cast<float>(values[0]);
    info.voltage = static_cast<std::uint16_t>(values[1]);
    info.current = static_cast<std::int16_t>(values[2]);
    battery1.Publish(info);
    throttleStatus = values[3] > 10.0 ? 0x40u : 0u;
    window.OnTimer();
    QCoreApplication::sendPostedEvents();
  };
  QCoreApplication::processEvents();
  for (int k = 0; k < 500; ++k) sample();  // a full history first
  // As in the running program, where 100 ms of other work lie between two samples: the caches
  // lose the chart's images and the back buffer (evicted_mib of other memory touched first).
  std::vector<char> evict(static_cast<size_t>(state.range(0)) << 20, 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < evict.size(); k += 64) evict[k] = static_cast<char>(evict[k] + 1);
    state.ResumeTiming();
    sample();
  }
  window.OnStartStop();
}

BENCHMARK(BM_ScopeCtrlSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorWindowSample)
    ->ArgName("evicted_mib")
    ->Arg(0)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtChartsSample)->Unit(benchmark::kMicrosecond);

// Prints the runs as usual and keeps each one's CPU time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.times.find("BM_ScopeCtrlSample");
  const auto theirs = reporter.times.find("BM_QtChartsSample");
  if (ours != reporter.times.end() && theirs != reporter.times.end() && ours->second > 0) {
    std::printf("Qt Charts / COScopeCtrl per sample: %.1f times\n", theirs->second / ours->second);
  }
  benchmark::Shutdown();
  return 0;
}
