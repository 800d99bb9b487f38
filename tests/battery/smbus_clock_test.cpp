#include "battery/smbus_clock.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The refresh thread sleeps the EC's pauses; a coarse timer slack would stretch every one.
TEST(SystemSmbusClock, TheThreadThatSleepsThePausesIsWokenWithoutSlack) {
  long before = -1;
  long after = -1;
  std::thread refresh([&] {
    before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    battery::SystemSmbusClock().Sleep(std::chrono::microseconds(500));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(500));
    after = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  });
  refresh.join();
  EXPECT_GT(before, 1) << "a new thread starts with the default slack";
  EXPECT_EQ(after, 1);
  // Only that thread: this one keeps its own.
  EXPECT_GT(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
}

}  // namespace
