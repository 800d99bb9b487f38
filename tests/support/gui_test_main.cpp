// Entry point of every window test: the process's own runtime folder, the offscreen platform
// (set before QApplication, an empty variable would make Qt try X11) and one application object
// for all tests of the run.
#include "tests/support/private_runtime.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  const testing_support::PrivateRuntimeFolder runtime;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Packwatch");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
