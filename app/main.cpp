// Packwatch: the program's entry. No command line options are read.
#include "app/packwatch_app.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "vnb/com/hotkey_device.h"

#include <QApplication>

int main(int argc, char** argv) {
  hw::SetResourceFinder(resources::FindResource);
  // On this machine the hot-key ACPI device's object comes from the virtual notebook.
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  return app::CPackwatchApp().InitInstance();
}
