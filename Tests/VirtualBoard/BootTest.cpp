/*
 * Checks that a single boot emits exactly one boot event with a string status, and leaves the
 * board running.
 */
#include "BoardFixture.h"
#include "Firmware/FirmwareCore.h"

namespace vb {
namespace {

using BootTest = BoardFixture;

TEST_F(BootTest, BootEmitsBootWithTheEntryStatus) {
  Boot();
  auto boots = Events("boot");
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_TRUE(boots[0]["status"].is_string());
  EXPECT_FALSE(board().halted());
}

} // namespace
} // namespace vb
