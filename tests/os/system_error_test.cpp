/*
 * Checks that LastSystemError wraps the current errno in a system-category error code, and gives
 * EIO when errno is zero.
 */
#include "os/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace os {
namespace {

TEST(LastSystemError, IsErrnoAndEioWhenErrnoSaysNothing) {
  const struct {
    int errnoValue;
    int expected;
  } cases[] = {{ENOENT, ENOENT}, {ENOSPC, ENOSPC}, {0, EIO}};
  for (const auto& c : cases) {
    // Each case sets errno just before the call, so an earlier case's value cannot leak into the
    // next.
    errno = c.errnoValue;
    EXPECT_EQ(LastSystemError(), std::error_code(c.expected, std::system_category()))
        << "errno " << c.errnoValue;
  }
}

}  // namespace
}  // namespace os
