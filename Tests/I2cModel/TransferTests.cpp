// SPDX-License-Identifier: BSD-2-Clause-Patent
// Master transmit and receive against the memory slave, with the timing the
// dividers give: the start with its address is ten SCL periods, every byte
// nine (plus any clock stretch), the stop one.
#include "I2cRig.h"

#include <gtest/gtest.h>
#include <optional>

namespace vb {
namespace {

// SCL period in ns from the documented frequency 200 MHz / (22 (A+1) (B+1)).
Nanos Period(uint32_t divA, uint32_t divB) {
  // Multiplying before dividing keeps integer precision, and the unsigned long long constant keeps
  // the product in 64 bits: with DIV_A 3 and DIV_B 63 it is 22 * 4 * 64 = 5632 input cycles, 28160
  // ns at the documented 200 MHz, and dividers 0, 0 give 110 ns.
  return 1000000000ull * 22 * (divA + 1) * (divB + 1) / kI2cInputClockHz;
}

// Records what the master answered to each byte it read.
struct AckRecordingMemory : MemorySlave {
  // Called once for each byte the master reads, with whether the master acknowledged it.
  void MasterAck(bool acks) override { acks_.push_back(acks); }
  std::vector<bool> acks_;
};

// The expected `i2c` event always names controller 6, the rig's controller.
Event I2cEvent(const char *addr, Event ops, bool stop) {
  return {{"addr", addr}, {"ops", std::move(ops)}, {"stop", stop}, {"controller", 6}};
}

// Dropping `t` and `ev` lets the comparison ignore when the event happened and check only what the
// transaction was.
Event WithoutTime(Event event) {
  event.erase("t");
  event.erase("ev");
  return event;
}

TEST(I2cTransfer, WriteTakesTheDividersTiming) {
  struct Case {
    uint32_t divA, divB;
  };
  // The cases run from the fastest dividers to the slowest, 3 and 63.
  for (Case c : {Case{0, 0}, Case{1, 45}, Case{2, 60}, Case{3, 63}}) {
    SCOPED_TRACE(::testing::Message() << "DIV_A " << c.divA << " DIV_B " << c.divB);
    I2cRig rig;
    rig.Master(c.divA, c.divB);
    Nanos p = Period(c.divA, c.divB);
    EXPECT_EQ(rig.controller.SclPeriod(), p);
    rig.Queue({0x10, 0xAA, 0xBB});
    Nanos start = rig.Now();
    rig.Set(kAddr, I2cRig::kMemoryAddress);
    // Ten periods for the start and address, nine for each of the three bytes and one for the
    // stop: 38 periods, 4180 ns at dividers 0, 0.
    Nanos done = start + (10 + 3 * 9 + 1) * p;

    // One nanosecond before the end, the bus must still be active with ISR clear, so the timing is
    // exact to the nanosecond.
    rig.At(done - 1);
    EXPECT_TRUE(rig.BusActive());
    EXPECT_EQ(rig.Get(kIsr), 0u);
    rig.At(done);
    EXPECT_FALSE(rig.BusActive());
    EXPECT_EQ(rig.Get(kIsr), kIsrComp);
    // The first byte, 0x10, is taken as the memory slave's offset, so the next two bytes land at
    // 0x10 and 0x11.
    EXPECT_EQ(rig.memory.memory[0x10], 0xAA);
    EXPECT_EQ(rig.memory.memory[0x11], 0xBB);
    auto events = rig.Events("i2c");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(WithoutTime(events[0]),
              I2cEvent("0x50", {{{"dir", "w"}, {"bytes", "10AABB"}, {"ack", true}}}, true));
  }
}

TEST(I2cTransfer, WriteThenRepeatedStartReadUnderHold) {
  I2cRig rig;
  AckRecordingMemory memory;
  // A second, acknowledgement-recording slave at 0x51 shows how the master answers each byte it
  // reads.
  rig.bus.Attach(0x51, &memory);
  memory.memory[0x20] = 0x01;
  memory.memory[0x21] = 0x02;
  memory.memory[0x22] = 0x03;
  // Dividers 1 and 4 give 22 * 2 * 5 = 220 cycles, 1100 ns a period.
  Nanos p = Period(1, 4);
  rig.Master(1, 4, kCrHold);
  rig.Queue({0x20});
  Nanos t0 = rig.Now();
  rig.Set(kAddr, 0x51);

  // The transmit FIFO runs dry: the bus is held and COMP set.
  rig.At(t0 + 19 * p - 1);
  EXPECT_EQ(rig.Get(kIsr), 0u);
  rig.At(t0 + 19 * p);
  // TakeIsr clears COMP, so the later checks see only new COMPs.
  EXPECT_EQ(rig.TakeIsr(), kIsrComp);
  EXPECT_TRUE(rig.BusActive());

  // The bus stays held for as long as software takes; the next step's timing starts from when ADDR
  // is written.
  rig.At(t0 + 50 * p);
  // The receive count and RW must be set before ADDR is written, because the ADDR write starts the
  // repeated start.
  rig.Set(kTransSize, 3);
  rig.Set(kCr, rig.Get(kCr) | kCrRw);
  Nanos t1 = rig.Now();
  rig.Set(kAddr, 0x51); // repeated start
  // 37 periods: ten for the repeated start with its address and nine for each of three bytes, with
  // no stop because HOLD is still set.
  rig.At(t1 + 37 * p - 1);
  EXPECT_EQ(rig.Get(kIsr), 0u);
  rig.At(t1 + 37 * p);
  EXPECT_EQ(rig.TakeIsr(), kIsrComp) << "COMP when the hold begins";
  EXPECT_TRUE(rig.BusActive());
  EXPECT_EQ(rig.Get(kTransSize), 0u);
  EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{1, 2, 3}));
  // The master acknowledges every byte but the last, which tells the slave the read is over.
  EXPECT_EQ(memory.acks_, (std::vector<bool>{true, true, false})) << "last byte not acknowledged";
  // The `i2c` event is only written at the stop, which has not yet been sent.
  EXPECT_TRUE(rig.Events("i2c").empty()) << "no stop yet";

  rig.At(t1 + 60 * p);
  Nanos t2 = rig.Now();
  // Clearing HOLD sends the stop, which takes one period.
  rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
  rig.At(t2 + p - 1);
  EXPECT_TRUE(rig.BusActive()) << "SR.BA until the stop has been sent";
  rig.At(t2 + p);
  EXPECT_FALSE(rig.BusActive());
  EXPECT_EQ(rig.Get(kIsr), kIsrComp) << "COMP again at the stop";
  auto events = rig.Events("i2c");
  ASSERT_EQ(events.size(), 1u);
  // Both operations, the write and the read after the repeated start, go into one event that ends
  // in the stop.
  EXPECT_EQ(WithoutTime(events[0]), I2cEvent("0x51",
                                             {{{"dir", "w"}, {"bytes", "20"}, {"ack", true}},
                                              {{"dir", "r"}, {"bytes", "010203"}, {"ack", true}}},
                                             true));
  EXPECT_TRUE(rig.Reports().empty());
}

TEST(I2cTransfer, TransmitFifoRunningDryUnderHoldResumesOnData) {
  I2cRig rig;
  Nanos p = Period(0, 0);
  rig.Master(0, 0, kCrHold);
  rig.Queue({0x30, 0x01});
  Nanos t0 = rig.Now();
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  // 28 periods is the start with its address plus two bytes, after which the empty FIFO holds the
  // bus.
  rig.At(t0 + 28 * p);
  EXPECT_EQ(rig.TakeIsr(), kIsrComp);
  rig.At(t0 + 100 * p);
  EXPECT_TRUE(rig.BusActive());
  // The new byte resumes the transfer at once and takes nine periods, so COMP comes at 100 + 9 =
  // 109 periods.
  rig.Set(kData, 0x02);
  rig.At(t0 + 109 * p - 1);
  EXPECT_EQ(rig.Get(kIsr), 0u);
  rig.At(t0 + 109 * p);
  EXPECT_EQ(rig.Get(kIsr), kIsrComp);
  EXPECT_EQ(rig.memory.memory[0x30], 0x01);
  EXPECT_EQ(rig.memory.memory[0x31], 0x02);
}

// 17 bytes asked under HOLD: the controller stops after 16 with TRANS_SIZE
// reading 1 and the bus held; a new count makes it go on once there is room.
TEST(I2cTransfer, ReceiveStallsWithHoldWhenTheFifoIsFull) {
  I2cRig rig;
  // Memory holds 0x40 + i at offset i, so each received byte shows how far the read has gone.
  for (int i = 0; i < 32; i++) {
    rig.memory.memory[i] = static_cast<uint8_t>(0x40 + i);
  }
  Nanos p = Period(0, 0);
  rig.Master(0, 0, kCrHold | kCrRw);
  rig.Set(kTransSize, 17);
  Nanos t0 = rig.Now();
  rig.Set(kAddr, I2cRig::kMemoryAddress);

  // At 13 bytes ISR.DATA is still clear and at 14 it is set, so it rises when the FIFO reaches 14
  // bytes.
  rig.At(t0 + (10 + 13 * 9) * p);
  EXPECT_EQ(rig.Get(kIsr) & kIsrData, 0u) << "13 bytes held";
  rig.At(t0 + (10 + 14 * 9) * p);
  EXPECT_NE(rig.Get(kIsr) & kIsrData, 0u) << "ISR.DATA at 14 bytes";

  // Long after it started, 16 bytes fill the FIFO, one remains to be read, and the bus is held
  // with no overflow and no COMP.
  rig.At(t0 + 1000 * p);
  EXPECT_EQ(rig.Get(kTransSize), 1u);
  EXPECT_TRUE(rig.BusActive());
  EXPECT_EQ(rig.Get(kIsr) & kIsrComp, 0u);
  EXPECT_EQ(rig.Get(kSr) & kSrRxovf, 0u);
  // The new count replaces the one remaining, so three more bytes are read, 19 in all.
  rig.Set(kTransSize, 3); // three more from here on
  rig.At(t0 + 2000 * p);
  // With the FIFO still full no byte moves, so the count stays at 3.
  EXPECT_EQ(rig.Get(kTransSize), 3u) << "no room yet";

  std::vector<uint8_t> first = rig.Drain(16);
  // Draining makes room, and the transfer goes on from this moment.
  Nanos resumed = rig.Now();
  EXPECT_EQ(first.front(), 0x40);
  EXPECT_EQ(first.back(), 0x4F);
  // A continuation needs no start or address: three bytes take 27 periods.
  rig.At(resumed + 27 * p - 1);
  EXPECT_EQ(rig.Get(kIsr) & kIsrComp, 0u);
  rig.At(resumed + 27 * p);
  EXPECT_NE(rig.Get(kIsr) & kIsrComp, 0u);
  // The read goes on from offset 16, 0x40 + 16 = 0x50.
  EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{0x50, 0x51, 0x52}));
  EXPECT_EQ(rig.Get(kSr) & kSrRxdv, 0u);
  EXPECT_TRUE(rig.Reports().empty());
}

// Without HOLD a full FIFO does not stop the bus: the next byte is refused.
TEST(I2cTransfer, ReceiveOverflowWithoutHold) {
  I2cRig rig;
  AckRecordingMemory memory;
  rig.bus.Attach(0x52, &memory);
  Nanos p = Period(0, 0);
  rig.Master(0, 0, kCrRw);
  rig.Set(kTransSize, 20);
  Nanos t0 = rig.Now();
  rig.Set(kAddr, 0x52);
  // The 17th byte arrives with 16 already in the FIFO: ten periods for the start and address and
  // nine for each of 17 bytes.
  Nanos overflow = t0 + (10 + 17 * 9) * p;
  rig.At(overflow - 1);
  EXPECT_EQ(rig.Get(kSr) & kSrRxovf, 0u);
  rig.At(overflow + p);
  // The master refuses the 17th byte and sends a stop, so one period later the bus is free while
  // the FIFO is still full and has overflowed.
  EXPECT_EQ(rig.Get(kSr), kSrRxdv | kSrRxovf) << "bus free after the stop";
  EXPECT_EQ(rig.Get(kIsr), kIsrData | kIsrRxOvf) << "no COMP";
  // 20 asked minus the 16 stored leaves 4; the refused byte is not counted.
  EXPECT_EQ(rig.Get(kTransSize), 4u);
  ASSERT_EQ(memory.acks_.size(), 17u);
  EXPECT_FALSE(memory.acks_.back());
  EXPECT_TRUE(rig.Reported("receive FIFO full with HOLD clear"));
}

TEST(I2cTransfer, NotAcknowledgedEndsTheTransfer) {
  struct Case {
    const char *name;
    uint8_t address;
    bool nackAddress;
    std::optional<unsigned> nackByte;
    bool hold;
    // Address refusals come at ten periods; data byte k is refused at 10 + 9 (k + 1), so 19 for
    // the first and 37 for the third.
    Nanos nackAt; // SCL periods after the ADDR write
    const char *bytes;
  };
  const Case cases[] = {
      {"nobody at the address", 0x23, false, {}, false, 10, ""},
      {"address refused, hold", I2cRig::kMemoryAddress, true, {}, true, 10, ""},
      {"third byte refused", I2cRig::kMemoryAddress, false, 2, false, 37, "001122"},
      {"first byte refused, hold", I2cRig::kMemoryAddress, false, 0, true, 19, "00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    I2cRig rig;
    rig.memory.nackAddress = c.nackAddress;
    rig.memory.nackDataByte = c.nackByte;
    Nanos p = Period(0, 0);
    rig.Master(0, 0, c.hold ? kCrHold : 0);
    rig.Queue({0x00, 0x11, 0x22, 0x33});
    Nanos t0 = rig.Now();
    rig.Set(kAddr, c.address);
    // NACK appears exactly at nackAt, and not one nanosecond sooner.
    rig.At(t0 + c.nackAt * p - 1);
    EXPECT_EQ(rig.Get(kIsr), 0u);
    rig.At(t0 + c.nackAt * p);
    EXPECT_EQ(rig.Get(kIsr), kIsrNack);
    rig.At(t0 + (c.nackAt + 1) * p);
    EXPECT_EQ(rig.BusActive(), c.hold) << "stop without HOLD, held bus with it";
    // Under HOLD the bus stays held after a NACK and no event is written until software clears
    // HOLD and the stop is sent.
    if (c.hold) {
      EXPECT_TRUE(rig.Events("i2c").empty());
      rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
      rig.At(rig.Now() + p);
      EXPECT_FALSE(rig.BusActive());
    }
    // The first byte, 0x00, is the offset, so only when the third byte is refused has 0x11 been
    // stored at offset 0; in every other case nothing was stored there.
    EXPECT_EQ(rig.memory.memory[0x00], c.nackByte && *c.nackByte == 2 ? 0x11 : 0x00);
    auto events = rig.Events("i2c");
    ASSERT_EQ(events.size(), 1u);
    // The operation lists every byte sent, including the refused one, and ends with ack false.
    Event op = {{"dir", "w"}, {"bytes", c.bytes}, {"ack", false}};
    EXPECT_EQ(events[0]["ops"], Event::array({op}));
    EXPECT_EQ(events[0]["stop"], true);
  }
}

TEST(I2cTransfer, ClockStretchingDelaysBytesAndPastTimeOutSetsTo) {
  I2cRig rig;
  Nanos p = Period(0, 0);
  // The slave holds SCL low for six periods before each data byte, longer than the five-period
  // TIME_OUT written below.
  rig.memory.stretch = 6 * p;
  rig.Master(0, 0);
  rig.Set(kTimeOut, 5);
  rig.Queue({0x00, 0x01});
  Nanos t0 = rig.Now();
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  Nanos stretchStart = t0 + 10 * p;
  rig.At(stretchStart + 5 * p - 1);
  EXPECT_EQ(rig.Get(kIsr), 0u);
  rig.At(stretchStart + 5 * p);
  EXPECT_EQ(rig.TakeIsr(), kIsrTo) << "SCL low for TIME_OUT periods";
  // Each of the two bytes takes its six-period stretch plus nine periods, then one period for the
  // stop.
  Nanos done = stretchStart + 2 * (6 + 9) * p + p;
  rig.At(done - 1);
  // TO was cleared by TakeIsr and is set again by the second byte's stretch.
  EXPECT_EQ(rig.Get(kIsr), kIsrTo) << "the second stretch times out too";
  rig.At(done);
  EXPECT_EQ(rig.Get(kIsr), kIsrTo | kIsrComp) << "the transfer goes on once SCL is let go";
  // Offset 0x00 comes first, so the second byte, 0x01, is stored at offset 0.
  EXPECT_EQ(rig.memory.memory[0], 0x01);
}

TEST(I2cTransfer, SettleLetsADecidedStopHappen) {
  I2cRig rig;
  rig.Master(3, 63); // the slowest clock: 0.25 ms per byte
  rig.Queue({0x05, 0x06});
  rig.Set(kAddr, I2cRig::kMemoryAddress);
  rig.controller.Settle();
  EXPECT_TRUE(rig.controller.Idle());
  EXPECT_EQ(rig.Events("i2c").size(), 1u);
  // Settle advances time exactly to the end of the stop: 10 + 2 * 9 + 1 = 29 periods of 28160 ns.
  EXPECT_EQ(rig.Now(), (10 + 2 * 9 + 1) * Period(3, 63));
}

} // namespace
} // namespace vb
