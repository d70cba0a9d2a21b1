// The controller as the board maps it: register accesses through the address
// map, with their time cost, and the board's checks after a step.
#include "BoardFixture.h"
#include "Devices/I2cController.h"
#include "Devices/MemorySlave.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

using namespace i2creg;

class I2cOnBoard : public BoardFixture {};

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

// An EC that stretches its clock far past TIME_OUT: the controller times out,
// the driver gives up and flushes, and the byte the EC finally sends lands in
// the FIFO long after the driver returned. That byte is not the driver's to
// take; the next command flushes it and goes through.
TEST_F(I2cOnBoard, AByteClockedInAfterTheDriverGaveUpIsNotLeftByIt) {
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  board().ScriptEc({EcAnswer{EcAnswer::Kind::Stretch, {}, 10'000'000}});
  EXPECT_EQ(board().EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_TIMEOUT);
  board().AfterStep();
  EXPECT_FALSE(board().i2c(6).FifosEmpty()); // the late byte
  EXPECT_TRUE(Faults().empty()) << ::testing::PrintToString(Faults());
  EXPECT_EQ(board().EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_SUCCESS);
  board().AfterStep();
  EXPECT_TRUE(Faults().empty()) << ::testing::PrintToString(Faults());
}

} // namespace
} // namespace vb
