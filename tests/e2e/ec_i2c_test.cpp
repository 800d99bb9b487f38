// EC RAM through EcBasicI2c lands in the machine that vnbctl inspects, and back.
#include "hw/ec_basic_i2c.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/vnbctl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace e2e {
namespace {

using testing_support::RunVnbctl;

// A plain fixture: each test gets the machine, folders and library bindings that E2eTest sets up
// and tears down.
class EcOverI2c : public E2eTest {};

TEST_F(EcOverI2c, WritesAreSeenByVnbctlAndVnbctlWritesAreRead) {
  UseProfile("i2c");
  // ConnectI2c loads the bridge, selects device 0x66 on this path and sends the identify probe;
  // ASSERT ends the test here if any of these fails.
  ASSERT_TRUE(ConnectI2c("\\_SB.I2C1"));
  hw::EcBasicI2c ec;
  ec.WriteByte(0x0C40, 0xA5);
  // vnbctl prints the address and the value as upper-case hex, separated by a colon and ending in
  // a newline.
  EXPECT_EQ(RunVnbctl({"ec", "read", "0x0C40"}).out, "0x0C40: 0xA5\n");
  EXPECT_EQ(ec.ReadByte(0x0C40), 0xA5);

  ASSERT_EQ(RunVnbctl({"ec", "write", "0x0C41", "0x3C"}).status, 0);
  EXPECT_EQ(ec.ReadByte(0x0C41), 0x3C);

  char version[hw::kVersionBufferSize] = {};
  EXPECT_STREQ(ec.GetVersionString(version), "NVAP2108");
  EXPECT_EQ(ec.GetChipId(), 0x8528);
}

}  // namespace
}  // namespace e2e
