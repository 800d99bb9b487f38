// Packwatch: the program's entry. The command line is read before Qt starts, so --help and
// --version work without a display; --machine chooses what the window reads.
#include "app/command_line.h"
#include "app/packwatch_app.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "session/machine.h"
#include "vnb/com/hotkey_device.h"

#include <QApplication>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::optional<std::string> machineOption;
  if (const auto exitStatus = app::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                                   std::cout, std::cerr, &machineOption)) {
    return *exitStatus;
  }
  std::string error;
  const std::optional<session::Machine> machine = session::ChooseMachine(machineOption, &error);
  if (!machine) {
    std::cerr << "packwatch: " << error << "\n";
    return 2;
  }

  hw::SetResourceFinder(resources::FindResource);
  // On this machine the hot-key ACPI device's object comes from the virtual notebook.
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  // Qt sees no argument of ours.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  session::SessionOptions options;
  options.machine = *machine;
  return app::CPackwatchApp(options).InitInstance();
}
