// SPDX-License-Identifier: BSD-2-Clause-Patent
// Faults injected into the next transfer: each shows in the registers as the
// silicon would show it, and as a `model` event.
#include "I2cRig.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

// Drives an I2cRig through injectable I2cFault kinds and checks what shows in the registers, in
// bus timing and in reported `model` events. A test builds a fresh rig, may set up the master with
// Master, injects a fault, then queues bytes and writes kAddr to start a transfer. At moves
// simulated time to an absolute instant. Times count SCL periods of kP: 10 before the first data
// byte, 9 per byte and 1 for the stop.
constexpr Nanos kP = 110; // SCL period at dividers 0, 0

TEST(I2cFault, BusBusyHoldsOffTheStartUntilTheOtherMasterIsDone) {
  I2cRig rig;
  rig.Master(0, 0);
  // The other master holds the bus for 100 us from time zero, so a transfer started at 10 us must
  // wait.
  rig.controller.InjectFault({I2cFault::Kind::BusBusy, 100});
  EXPECT_TRUE(rig.Reported("another master owns the bus for 100 us"));
  EXPECT_TRUE(rig.BusActive());
  rig.At(10 * kMicrosecond);
  rig.Queue({0x00, 0x5A});
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  // 100 us plus 28 periods (10, then 9 for each of two bytes) is 103080 ns; the stop still needs
  // one more period.
  rig.At(100 * kMicrosecond + (10 + 18) * kP);
  EXPECT_TRUE(rig.BusActive());
  EXPECT_EQ(rig.Get(kIsr), 0u) << "the start waited for the bus";
  rig.At(100 * kMicrosecond + (10 + 18 + 1) * kP);
  EXPECT_EQ(rig.Get(kIsr), kIsrComp);
  EXPECT_FALSE(rig.BusActive());
  EXPECT_EQ(rig.memory.memory[0], 0x5A);
}

TEST(I2cFault, BusBusyDuringOurTransferStartsAtItsStop) {
  I2cRig rig;
  rig.Master(0, 0);
  rig.Queue({0x00});
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  // Injected after the start, so the busy spell follows our transfer and lasts 1 us from its stop.
  rig.controller.InjectFault({I2cFault::Kind::BusBusy, 1});
  // One byte: 10 + 9 periods, then the stop, so 20 periods or 2200 ns.
  Nanos stop = (10 + 9 + 1) * kP;
  rig.At(stop + kMicrosecond - 1);
  EXPECT_TRUE(rig.BusActive());
  EXPECT_EQ(rig.Get(kIsr), kIsrComp);
  rig.At(stop + kMicrosecond);
  EXPECT_FALSE(rig.BusActive());
}

TEST(I2cFault, TimeoutFromTheAddressedSlave) {
  I2cRig rig;
  rig.Master(0, 0, kCrHold);
  rig.controller.InjectFault({I2cFault::Kind::Timeout});
  rig.Queue({0x00, 0x01});
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  Nanos stretchStart = 10 * kP;
  // The slave stretches from the end of the address phase, and the timeout lands exactly 0x1F
  // periods later.
  rig.At(stretchStart + 0x1F * kP - 1);
  EXPECT_EQ(rig.Get(kIsr), 0u);
  rig.At(stretchStart + 0x1F * kP);
  EXPECT_EQ(rig.Get(kIsr), kIsrTo);
  EXPECT_TRUE(rig.Reported("holds SCL low past TIME_OUT"));
  rig.Set(kCr, rig.Get(kCr) & ~kCrHold); // software gives up the transfer
  rig.controller.Settle();
  EXPECT_TRUE(rig.controller.Idle());
  EXPECT_EQ(rig.memory.memory[0], 0x01) << "the slave let go later";

  // Only the next transfer meets it.
  rig.Set(kIsr, kIsrAll);
  // With ISR cleared, this transfer completes normally, so the fault is used up by one transfer.
  rig.Queue({0x00, 0x02});
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  rig.controller.Settle();
  EXPECT_EQ(rig.Get(kIsr), kIsrComp);
}

TEST(I2cFault, RolloverErratumLeavesDataAfterTheLastByte) {
  I2cRig rig;
  for (int i = 0; i < 16; i++) {
    rig.memory.memory[i] = static_cast<uint8_t>(0xC0 + i);
  }
  rig.Master(0, 0, kCrRw);
  // Three bytes beyond TRANS_SIZE follow the fourth.
  rig.controller.InjectFault({I2cFault::Kind::RxExtraBytes, 3});
  rig.Set(kTransSize, 4);
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  // Software drains as bytes arrive; the fourth comes with three more behind it.
  std::vector<uint8_t> got;
  while (got.size() < 4) {
    // Step one period at a time and read DATA only while RXDV is set, stopping at four as software
    // would.
    rig.At(rig.Now() + kP);
    while ((rig.Get(kSr) & kSrRxdv) != 0 && got.size() < 4) {
      got.push_back(static_cast<uint8_t>(rig.Get(kData)));
    }
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0xC0, 0xC1, 0xC2, 0xC3}));
  EXPECT_NE(rig.Get(kSr) & kSrRxdv, 0u) << "SR.RXDV still set after the last byte";
  // TRANS_SIZE reads 0xFF rather than 0 once the extra bytes arrive.
  EXPECT_EQ(rig.Get(kTransSize), 0xFFu);
  EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{0xC4, 0xC5, 0xC6}));
  rig.controller.Settle();
  // The bus event records all seven bytes in a single op.
  EXPECT_EQ(rig.Events("i2c")[0]["ops"][0]["bytes"], "C0C1C2C3C4C5C6");
  EXPECT_TRUE(rig.Reported("rollover"));
}

TEST(I2cFault, ClearFifoThatNeverFinishes) {
  struct Case {
    uint64_t stuckUs; // 0: for good
    bool clearAfterASecond;
  };
  // Stuck for good leaves CLR_FIFO reading 1 after a second; stuck for 500 us lets it drop well
  // before then.
  for (Case c : {Case{0, false}, Case{500, true}}) {
    I2cRig rig;
    rig.controller.InjectFault({I2cFault::Kind::ClrFifoStuck, c.stuckUs});
    rig.Queue({1, 2});
    rig.Set(kCr, kCrClrFifo);
    EXPECT_TRUE(rig.Reported("CR.CLR_FIFO keeps reading 1"));
    rig.At(kSecond);
    EXPECT_EQ((rig.Get(kCr) & kCrClrFifo) == 0, c.clearAfterASecond);
    // The queued bytes are dropped in both cases; only the bit lingers.
    EXPECT_TRUE(rig.controller.FifosEmpty());
  }
}

} // namespace
} // namespace vb
