// Packwatch: the program's entry. No command line options are read.
#include "app/packwatch_app.h"
#include "hw/library_binding.h"
#include "resources/resource_table.h"

#include <QApplication>

int main(int argc, char** argv) {
  hw::SetResourceFinder(resources::FindResource);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  return app::CPackwatchApp().InitInstance();
}
