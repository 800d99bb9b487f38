// Renders the program's windows on a private virtual notebook to PNG files for the README and
// for review (not a test): the main window in one- and two-battery view on the default machine
// and on the I2C machine, the EC RAM box after a read, the monitor running with all four
// channels, the Y-range dialog, a saved chart snapshot, the Power Wiz and a saved report.
//
//   window_screenshots <folder>
#include "tests/support/scoped_folders.h"
#include "tests/support/sysfs_fixture.h"
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/segment.h"

#include "app/battery_panel.h"
#include "app/packwatch_dlg.h"
#include "gui/prompt_recorder.h"
#include "gui/screen.h"
#include "hw/library_binding.h"
#include "monitor/monitor_window.h"
#include "monitor/oscope_ctrl.h"
#include "monitor/set_range_dialog.h"
#include "os/object_service.h"
#include "powerwiz/power_wiz_window.h"
#include "resources/resource_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::filesystem::path outFolder;

void Save(QWidget& widget, const char* name) {
  const std::filesystem::path path = outFolder / name;
  if (!widget.grab().save(QString::fromStdString(path.string()))) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
  } else {
    std::printf("%s\n", path.c_str());
  }
}

bool UseProfile(vnb::Machine& machine, const char* profile) {
  std::string error;
  if (!machine.SelectProfile(profile, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  // Fast enough that the packs move visibly while the monitor runs.
  return machine.SetSpeed(30.0, &error);
}

// Runs the main window until both records are live.
std::unique_ptr<app::CPackwatchDlg> StartWindow() {
  auto window = std::make_unique<app::CPackwatchDlg>();
  if (!window->OnInitDialog()) return nullptr;
  window->show();
  if (!QTest::qWaitFor([&] { return window->session().Snapshot(0).present; }, 10000)) {
    std::fprintf(stderr, "battery 1 never refreshed\n");
  }
  QTest::qWait(1200);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_screenshots <folder>\n");
    return 2;
  }
  outFolder = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(outFolder);

  testing_support::TempFolder cwd;
  testing_support::TempFolder tmp;
  testing_support::TempFolder runtime;
  testing_support::ScopedChdir chdir(cwd.path());
  testing_support::ScopedEnv tmpEnv("TMPDIR", tmp.path().c_str());
  testing_support::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
  const std::string machineName = "packwatch-shots-" + std::to_string(getpid());
  testing_support::ScopedEnv vnbEnv("PACKWATCH_VNB", machineName.c_str());

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  hw::SetResourceFinder(resources::FindResource);
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  gui::ScopedScreenSize screen(QSize(1680, 1050));
  gui::PromptRecorder prompts;
  gui::ScopedPrompts scope(prompts);

  std::string error;
  std::unique_ptr<vnb::Machine> machine =
      vnb::Machine::Open(vnb::Segment::NameFromEnvironment(), &error);
  if (machine == nullptr || !UseProfile(*machine, "window-wmi")) {
    std::fprintf(stderr, "no machine: %s\n", error.c_str());
    return 1;
  }
  {
    auto window = StartWindow();
    if (window == nullptr) return 1;
    Save(*window, "main-window.png");

    window->Edit(1008)->setText(QStringLiteral("0x0672"));
    window->ReadEcByte();
    Save(*window, "main-window-ec-read.png");

    window->OnToggleBatteryCount();
    QTest::qWait(700);
    Save(*window, "main-window-two-batteries.png");

    monitor::CMonitor& monitor = *window->monitorWindow();
    monitor.Edit(1080)->setText(QStringLiteral("2"));
    monitor.OnKillFocusSamplingTime();
    monitor.Check(1082)->click();  // the throttle channel too, bit 0 (battery 1)
    monitor.Combo(1083)->setCurrentIndex(0);
    monitor.show();
    monitor.OnStartStop();
    // Battery 1 with a low throttle-on set-point typed into its panel: once the adapter is
    // pulled its discharge current passes it and the EC raises the throttle bit.
    window->panel(0)->Edit(1034)->setText(QStringLiteral("800"));
    window->panel(0)->Edit(1035)->setText(QStringLiteral("600"));
    window->panel(0)->OnSetThrottle();
    QTest::qWait(3000);
    machine->SetAc(false);
    QTest::qWait(6000);
    Save(monitor, "monitor.png");
    monitor.scope()->SaveBitmap(
        QString::fromStdString((outFolder / "chart-snapshot.png").string()));
    std::printf("%s\n", (outFolder / "chart-snapshot.png").c_str());
    monitor.rangeDialog()->show();
    Save(*monitor.rangeDialog(), "y-range.png");

    window->OnShowPowerWiz();
    Save(*window->wiz(), "power-wiz.png");

    // Save LOG, answered with a file in the output folder.
    const std::filesystem::path report = outFolder / "example-report.log";
    prompts.AnswerNextSave(QString::fromStdString(report.string()));
    window->OnSaveReport();
    std::printf("%s\n", report.c_str());
    window->OnDestroy();
  }
  if (!UseProfile(*machine, "i2c")) return 1;
  {
    auto window = StartWindow();
    if (window == nullptr) return 1;
    Save(*window, "main-window-i2c.png");
    window->OnDestroy();
  }
  machine.reset();
  vnb::Segment::Remove("/" + machineName);

  // The computer the program runs on, over a fixture tree of a notebook with two batteries.
  {
    testing_support::SysfsFixture sysfs;
    sysfs.TwoBatteryNotebook();
    session::SessionOptions options;
    options.machine.kind = session::MachineKind::kHost;
    auto window = std::make_unique<app::CPackwatchDlg>(options);
    if (!window->OnInitDialog()) return 1;
    window->show();
    window->OnToggleBatteryCount();
    QTest::qWait(1200);
    Save(*window, "main-window-host.png");
    window->OnDestroy();
  }
  return 0;
}
