// The program at rest on the offscreen platform against a private virtual notebook in real
// time: both panels shown (two-battery view), the status bar, Power Wiz open and the monitor
// running with its log ticked, at its default sampling of 1 s and at 0.1 s; beside it, in the
// same run, a bare Qt window of 40 edit fields updating 15 of them per 500 ms tick, the floor of
// what Qt costs here for that kind of work. Over a measured stretch of running:
//
// - main_ms_per_tick: CPU time of the user-interface thread per 500 ms tick (everything it
//   does in that time: the tick, the panels' redraws, Power Wiz, the monitor's samples and their
//   log lines). Target, with the monitor at its default sampling: under 1 ms; at 0.1 s, at most
//   1.5 times the bare window's. Split by what the thread was handling: timers_ms (the tick and
//   the monitor's samples), panel_updates_ms (the worker's update messages: the panels' values),
//   repaints_ms (the windows' paint passes) and other_ms (everything else, the event loop
//   included).
// - longest_event_ms: the longest wall time spent on one event, waits for the EC included; the
//   label names it (event type and receiver, and the nested event that took most of it: the
//   widget painted, the object a timer reached). over_1ms, over_2ms and over_5ms count the
//   events that took longer than that, of `events` in all, and the label tallies those over 5 ms
//   by what they were. Target: under 5 ms in a quiet run.
// - idle_cpu_percent: CPU time of the whole process (both threads) per wall time, in percent of
//   one core. Target, with the monitor at 0.1 s: under 0.5 %.
//
// --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true spreads the machine's
// noise over all of them.

// The virtual notebook's headers come before any Qt header: Qt defines "slots" as a keyword.
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/segment.h"

#include "app/packwatch_dlg.h"
#include "gui/prompts.h"
#include "hw/library_binding.h"
#include "monitor/monitor_window.h"
#include "os/object_service.h"
#include "resources/resource_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SilentPrompts final : public gui::IPrompts {
 public:
  void MessageBox(QWidget*, const QString&, const QString&, gui::BoxIcon) override {}
  std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&,
                                      const QString&) override {
    return std::nullopt;
  }
  void DismissAll() override {}
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& v) {
    return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What an event was: its type and its receiver (class, object name, and for a widget the
// window it belongs to; a timer by its interval, since the program's timers have no names).
std::string Describe(QObject* receiver, QEvent::Type type) {
  const QMetaEnum types =
      QEvent::staticMetaObject.enumerator(QEvent::staticMetaObject.indexOfEnumerator("Type"));
  const char* name = types.valueToKey(type);
  std::string text = name != nullptr ? name : std::to_string(static_cast<int>(type));
  text += " to ";
  if (receiver == nullptr) return text + "an object deleted while handling it";
  text += receiver->metaObject()->className();
  if (!receiver->objectName().isEmpty()) text += " '" + receiver->objectName().toStdString() + "'";
  if (auto* timer = qobject_cast<QTimer*>(receiver)) {
    text += " (" + std::to_string(timer->interval()) + " ms)";
  }
  if (auto* widget = qobject_cast<QWidget*>(receiver); widget != nullptr && !widget->isWindow()) {
    QWidget* window = widget->window();
    text += std::string(" in ") + window->metaObject()->className();
    if (!window->objectName().isEmpty()) text += " '" + window->objectName().toStdString() + "'";
  }
  return text;
}

// The application with a ledger of the user-interface thread's CPU time per kind of event, taken
// at the outermost dispatch (a paint pass sends its paint events from inside one update request),
// and of the wall time of each outermost event: the longest, with the nested event that took most
// of it (the widget painted, the object a timer reached), and how many took over 1, 2 and 5 ms.
class LedgerApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  enum Kind { kTimers, kPanelUpdates, kRepaints, kOther, kKinds };
  double seconds[kKinds] = {};
  // The longest wall time the thread spent on one event, waits included: how long a click could
  // go unanswered.
  double longestEventSeconds = 0.0;
  std::string longestEvent;
  // Events over 1, 2 and 5 ms of wall time.
  static constexpr double kBounds[] = {0.001, 0.002, 0.005};
  long eventsOver[std::size(kBounds)] = {};
  long events = 0;
  // The events over 5 ms by what they were.
  std::map<std::string, long> slowEvents;

  void Clear() {
    std::fill(std::begin(seconds), std::end(seconds), 0.0);
    longestEventSeconds = 0.0;
    longestEvent.clear();
    std::fill(std::begin(eventsOver), std::end(eventsOver), 0L);
    events = 0;
    slowEvents.clear();
  }

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return Nested(receiver, event);
    const QEvent::Type type = event->type();
    const Kind kind = KindOf(type);
    const QPointer<QObject> target(receiver);
    heaviest_ = {};
    const double start = ThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const bool result = Nested(receiver, event);
    const double cpu = ThreadCpuSeconds() - start;
    seconds[kind] += cpu;
    const double wall = SecondsSince(wallStart);
    ++events;
    for (size_t i = 0; i < std::size(kBounds); ++i) eventsOver[i] += wall > kBounds[i] ? 1 : 0;
    if (wall > kBounds[std::size(kBounds) - 1]) ++slowEvents[Describe(target, type)];
    if (wall > longestEventSeconds) {
      // Described only now, outside the measured time.
      longestEventSeconds = wall;
      // CPU time far below the wall time means the thread waited (a lock, or the scheduler).
      char spent[64];
      std::snprintf(spent, sizeof spent, " (%.2f ms, of it %.2f ms CPU)", wall * 1000.0,
                    cpu * 1000.0);
      longestEvent = Describe(target, type) + spent;
      if (heaviest_.seconds > 0.0) {
        char share[48];
        std::snprintf(share, sizeof share, "; of it %.2f ms ", heaviest_.seconds * 1000.0);
        longestEvent += share + Describe(heaviest_.receiver, heaviest_.type);
      }
    }
    return result;
  }

 private:
  struct NestedEvent {
    QPointer<QObject> receiver;
    QEvent::Type type = QEvent::None;
    double seconds = 0.0;
  };

  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static Kind KindOf(QEvent::Type type) {
    switch (type) {
      case QEvent::Timer:
        return kTimers;
      case QEvent::SockAct:  // the update queue's wake-up
        return kPanelUpdates;
      case QEvent::UpdateRequest:
        return kRepaints;
      default:
        return kOther;
    }
  }

  bool Nested(QObject* receiver, QEvent* event) {
    if (depth_ != 1) {
      ++depth_;
      const bool result = QApplication::notify(receiver, event);
      --depth_;
      return result;
    }
    // One level down: the widgets a paint pass paints, the object a timer or a posted call
    // reaches.
    const QEvent::Type type = event->type();
    const QPointer<QObject> target(receiver);
    const auto wallStart = std::chrono::steady_clock::now();
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    const double wall = SecondsSince(wallStart);
    if (wall > heaviest_.seconds) heaviest_ = {target, type, wall};
    return result;
  }

  int depth_ = 0;
  NestedEvent heaviest_;
};

void RunFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop for `seconds` and reports the thread's and the process's costs.
void Measure(benchmark::State& state, int seconds) {
  auto* ledger = static_cast<LedgerApplication*>(QCoreApplication::instance());
  for (auto _ : state) {
    ledger->Clear();
    const auto wallStart = std::chrono::steady_clock::now();
    const double mainStart = ThreadCpuSeconds();
    const double processStart = ProcessCpuSeconds();
    RunFor(seconds * 1000);
    const double main = ThreadCpuSeconds() - mainStart;
    const double process = ProcessCpuSeconds() - processStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.SetIterationTime(wall);
    const double ticks = wall / 0.5;
    state.counters["main_ms_per_tick"] = main * 1000.0 / ticks;
    const double handled = ledger->seconds[LedgerApplication::kTimers] +
                           ledger->seconds[LedgerApplication::kPanelUpdates] +
                           ledger->seconds[LedgerApplication::kRepaints];
    state.counters["timers_ms"] = ledger->seconds[LedgerApplication::kTimers] * 1000.0 / ticks;
    state.counters["panel_updates_ms"] =
        ledger->seconds[LedgerApplication::kPanelUpdates] * 1000.0 / ticks;
    state.counters["repaints_ms"] = ledger->seconds[LedgerApplication::kRepaints] * 1000.0 / ticks;
    state.counters["other_ms"] = (main - handled) * 1000.0 / ticks;
    state.counters["longest_event_ms"] = ledger->longestEventSeconds * 1000.0;
    state.counters["events"] = static_cast<double>(ledger->events);
    state.counters["over_1ms"] = static_cast<double>(ledger->eventsOver[0]);
    state.counters["over_2ms"] = static_cast<double>(ledger->eventsOver[1]);
    state.counters["over_5ms"] = static_cast<double>(ledger->eventsOver[2]);
    state.counters["idle_cpu_percent"] = process / wall * 100.0;
    state.counters["worker_and_rest_ms_per_tick"] = (process - main) * 1000.0 / ticks;
    std::string label = "longest: " + ledger->longestEvent;
    if (!ledger->slowEvents.empty()) label += "; over 5 ms:";
    for (const auto& [what, count] : ledger->slowEvents) {
      label += " " + std::to_string(count) + "x " + what + ",";
    }
    state.SetLabel(label);
  }
}

void BM_ProgramAtRest(benchmark::State& state) {
  const int tenths = static_cast<int>(state.range(0));  // the monitor's sampling time
  const int seconds = static_cast<int>(state.range(1));
  std::string error;
  auto machine = vnb::Machine::Open(vnb::Segment::NameFromEnvironment(), &error);
  if (machine == nullptr || !machine->SelectProfile("window-wmi", &error) ||
      !machine->SetSpeed(1.0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SilentPrompts prompts;
  gui::ScopedPrompts scoped(prompts);
  auto window = std::make_unique<app::CPackwatchDlg>();
  if (!window->OnInitDialog()) {
    state.SkipWithError("start-up failed");
    return;
  }
  window->show();
  window->OnToggleBatteryCount();
  window->OnShowPowerWiz();
  window->OnShowMonitor();
  monitor::CMonitor* monitor = window->monitorWindow();
  monitor->Edit(1080)->setText(QString::number(tenths));
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(monitor->Edit(1080), &focusOut);
  monitor->Check(1085)->setChecked(true);
  monitor->OnStartStop();
  if (!monitor->logOpen() || monitor->timerInterval() != tenths * 100) {
    state.SkipWithError("the monitor did not start logging at the sampling time asked for");
    return;
  }
  RunFor(3000);  // settle: first refreshes, names, first paints

  Measure(state, seconds);
  monitor->OnStartStop();
  window->OnDestroy();
}
BENCHMARK(BM_ProgramAtRest)
    ->ArgNames({"sampling_tenths", "seconds"})
    ->Args({10, 20})
    ->Args({1, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The reference: what Qt itself costs here for a window of the same kind of work, a bare window
// of 40 edit fields of which 15 get a new value every 500 ms, measured in the same run.
void BM_BareQtWindow(benchmark::State& state) {
  constexpr int kFields = 40;
  constexpr int kChanging = 15;
  QWidget window;
  auto* grid = new QGridLayout(&window);
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < kFields; ++i) {
    grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(i), &window), i / 4, (i % 4) * 2);
    fields.push_back(new QLineEdit(QString::number(i * 1000), &window));
    fields.back()->setReadOnly(true);
    grid->addWidget(fields.back(), i / 4, (i % 4) * 2 + 1);
  }
  window.show();
  long tick = 0;
  QTimer timer;
  timer.setInterval(500);
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    ++tick;
    for (int i = 0; i < kChanging; ++i) {
      fields[static_cast<size_t>(i * kFields / kChanging)]->setText(
          QString::number(11000 + (tick * 37 + i * 101) % 2000));
    }
  });
  timer.start();
  RunFor(3000);
  Measure(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_BareQtWindow)
    ->ArgNames({"seconds"})
    ->Args({20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The process's own folders and machine.
  const fs::path base =
      fs::temp_directory_path() / ("packwatch-program-bench-" + std::to_string(getpid()));
  for (const char* sub : {"cwd", "tmp", "run", "home"}) fs::create_directories(base / sub);
  fs::permissions(base / "run", fs::perms::owner_all);
  fs::current_path(base / "cwd");
  setenv("TMPDIR", (base / "tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
  setenv("HOME", (base / "home").c_str(), 1);
  const std::string name = "packwatch-program-bench-" + std::to_string(getpid());
  setenv("PACKWATCH_VNB", name.c_str(), 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  hw::SetResourceFinder(resources::FindResource);
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  int status = 0;
  {
    LedgerApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Packwatch"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  vnb::Segment::Remove("/" + name);
  fs::current_path(fs::temp_directory_path());
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return status;
}
