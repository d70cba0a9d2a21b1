// SPDX-License-Identifier: BSD-2-Clause-Patent
// The controller as the board maps it: register accesses through the address
// map, with their time cost, and the board's checks after a step.
#include "BoardFixture.h"
#include "Devices/I2cController.h"
#include "Devices/MemorySlave.h"
#include "I2cRig.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

using namespace i2creg;

class I2cOnBoard : public BoardFixture {};

TEST_F(I2cOnBoard, EachControllerAtItsBase) {
  for (int n = 0; n < 8; n++) {
    const auto range = board().machine().RangeOf("i2c" + std::to_string(n));
    ASSERT_TRUE(range.has_value()) << n;
    EXPECT_EQ(range->first, kI2cBase + n * kI2cStride) << n;
  }
}

// Between steps the board lets a decided stop happen, and no more.
TEST(I2cSettle, LetsADecidedStopHappen) {
  I2cRig rig;
  rig.Master(3, 63); // the slowest clock: 0.25 ms per byte
  rig.Queue({0x05, 0x06});
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  rig.controller.Settle();
  EXPECT_TRUE(rig.controller.Idle());
  EXPECT_EQ(rig.Events("i2c").size(), 1u);
  EXPECT_EQ(rig.Now(), (10 + 2 * 9 + 1) * SclPeriod(3, 63));

  // A held bus waits for software: its time-out is software's to beat.
  rig.Master(3, 63, kCrHold);
  rig.Queue({0x05});
  const Nanos t0 = rig.Now();
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  rig.controller.Settle();
  EXPECT_EQ(rig.Now(), t0 + 19 * SclPeriod(3, 63));
  EXPECT_EQ(rig.Get(kIsr) & kIsrTo, 0u);
}

// A transfer whose stop is still on the wire when the step's last register
// write is done: the board lets it finish before its checks.
TEST_F(I2cOnBoard, TransactionEndedByTheLastWriteIsTracedBeforeTheChecks) {
  MemorySlave memory;
  board().i2cBus(6).Attach(0x50, &memory);
  Machine &machine = board().machine();
  uint64_t base = kI2cBase + 6 * kI2cStride;
  machine.Write(base + kCr, 32, kCrMs | kCrNea | kCrAcken | kCrHold | (2u << 14) | (60u << 8));
  machine.Write(base + kData, 32, 0x07);
  machine.Write(base + kData, 32, 0x99);
  machine.Write(base + kAddr, 32, 0x50);
  while ((machine.Read(base + kIsr, 32) & kIsrComp) == 0) {
  }
  machine.Write(base + kCr, 32, machine.Read(base + kCr, 32) & ~kCrHold);
  board().AfterStep();
  EXPECT_TRUE(Faults().empty()) << ::testing::PrintToString(Faults());
  auto events = Events("i2c");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["ops"][0]["bytes"], "0799");
  EXPECT_EQ(memory.memory[0x07], 0x99);
}

TEST_F(I2cOnBoard, HoldLeftSetIsAFault) {
  AllowFaults();
  Machine &machine = board().machine();
  uint64_t base = kI2cBase + 6 * kI2cStride;
  machine.Write(base + kCr, 32, kCrMs | kCrNea | kCrHold);
  machine.Write(base + kAddr, 32, 0x50);
  board().AfterStep();
  EXPECT_EQ(Faults().size(), 1u);
}

TEST_F(I2cOnBoard, BytesLeftInTheFifoAreAFault) {
  AllowFaults();
  Machine &machine = board().machine();
  uint64_t base = kI2cBase + 6 * kI2cStride;
  machine.Write(base + kCr, 32, kCrMs | kCrNea);
  machine.Write(base + kData, 32, 0x5A); // queued, never sent
  board().AfterStep();
  EXPECT_EQ(Faults(), std::vector<std::string>{
                          "I2C controller 6 left with bytes in its FIFOs after the step"});
}

// Software that gives up on a receive (its time-out, say) clears the FIFO
// while a byte is still on the wire: the byte lands afterwards, as every
// received byte does, and waits for the next clear. Not a byte left by software.
TEST_F(I2cOnBoard, AByteLandingAfterAClearDuringItIsNotSoftwares) {
  MemorySlave memory;
  memory.stretch = 5 * kMillisecond;
  board().i2cBus(6).Attach(0x50, &memory);
  Machine &machine = board().machine();
  uint64_t base = kI2cBase + 6 * kI2cStride;
  machine.Write(base + kCr, 32, kCrMs | kCrNea | kCrAcken | kCrRw | (2u << 14) | (60u << 8));
  machine.Write(base + kTransSize, 32, 4);
  machine.Write(base + kAddr, 32, 0x50);
  while ((machine.Read(base + kIsr, 32) & kIsrTo) == 0) {
  }
  machine.Write(base + kCr, 32, machine.Read(base + kCr, 32) | kCrClrFifo);
  board().AfterStep();
  EXPECT_TRUE(Faults().empty()) << ::testing::PrintToString(Faults());
  EXPECT_FALSE(board().i2c(6).FifosEmpty()) << "the late byte is in the FIFO";
  ASSERT_EQ(Events("i2c").size(), 1u);
  EXPECT_EQ(Events("i2c")[0]["ops"][0]["bytes"].get<std::string>().size(), 2u) << "one byte";

  // It is still software's to read or clear: reading it, then leaving a byte
  // queued, is a byte left behind.
  machine.Read(base + kData, 32);
  machine.Write(base + kCr, 32, kCrMs | kCrNea);
  machine.Write(base + kData, 32, 0x5A);
  AllowFaults();
  board().AfterStep();
  EXPECT_EQ(Faults().size(), 1u);
}

// The driver after it gave up on an EC that stretches far past TIME_OUT: the
// byte the EC finally sends lands after the command returned, and the next
// command clears it and goes through.
TEST_F(I2cOnBoard, TheNextCommandClearsAByteThatLandedAfterTheDriverGaveUp) {
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  board().ScriptEc({EcAnswer{EcAnswer::Kind::Stretch, {}, 10'000'000}});
  EXPECT_EQ(board().EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_TIMEOUT);
  board().AfterStep();
  EXPECT_FALSE(board().i2c(6).FifosEmpty()); // the late byte
  EXPECT_EQ(board().EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_SUCCESS);
  board().AfterStep();
  EXPECT_TRUE(board().i2c(6).FifosEmpty());
  EXPECT_TRUE(Faults().empty()) << ::testing::PrintToString(Faults());
}

} // namespace
} // namespace vb
