// Entry point of every test program without windows: the process's own runtime folder, then
// the tests.
#include "tests/support/private_runtime.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const testing_support::PrivateRuntimeFolder runtime;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
