// Packwatch: the program's entry. The command line is read before Qt starts, so --help and
// --version work without a display.
#include "app/command_line.h"
#include "app/packwatch_app.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "vnb/com/hotkey_device.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
  if (const auto exitStatus = app::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                                   std::cout, std::cerr))
    return *exitStatus;
  hw::SetResourceFinder(resources::FindResource);
  // On this machine the hot-key ACPI device's object comes from the virtual notebook.
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  return app::CPackwatchApp().InitInstance();
}
