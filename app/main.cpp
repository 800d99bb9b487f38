// Packwatch: the program's entry. One option: --machine host|virtual[:NAME] (see
// session/machine.h); Qt's own options pass through.
#include "app/packwatch_app.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "session/machine.h"
#include "vnb/com/hotkey_device.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::optional<std::string> machineOption;
  std::vector<char*> qtArgs;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && arg == "--machine" && i + 1 < argc) {
      machineOption = argv[++i];
    } else if (i > 0 && arg.rfind("--machine=", 0) == 0) {
      machineOption = arg.substr(10);
    } else if (i > 0 && arg == "--machine") {
      std::fprintf(stderr, "packwatch: --machine needs a value (host, virtual or virtual:NAME)\n");
      return 2;
    } else {
      qtArgs.push_back(argv[i]);
    }
  }
  std::string error;
  const std::optional<session::Machine> machine = session::ChooseMachine(machineOption, &error);
  if (!machine) {
    std::fprintf(stderr, "packwatch: %s\n", error.c_str());
    return 2;
  }
  qtArgs.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArgs.size()) - 1;

  hw::SetResourceFinder(resources::FindResource);
  // On this machine the hot-key ACPI device's object comes from the virtual notebook.
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  QApplication application(qtArgc, qtArgs.data());
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  session::SessionOptions options;
  options.machine = *machine;
  return app::CPackwatchApp(options).InitInstance();
}
