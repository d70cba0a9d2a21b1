// SPDX-License-Identifier: BSD-2-Clause-Patent
// The controller's documented behaviour as a table: one row per fact of the
// I2C section of the hardware description (and per choice the model made
// where silicon is unsettled), each driving registers as any software would
// and checking registers, the wire and the events. After every row, each
// transaction in the trace must be on the wire at its very time (its stop, or
// its last bit), and the `model` events must be exactly the row's.
#include "I2cRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vb {
namespace {

// This is the SCL period at the rated dividers, which ClearFifo reads back as DIV_A 0 and DIV_B
// 24: 22 × 1 × 25 = 550 input-clock cycles per period. Every timing below counts these periods
// from a register write.
constexpr Nanos kP = I2cRig::kP;
// This is the 7-bit address of the rig's memory slave, which shows as "0x50" in every transaction
// to it.
constexpr uint8_t kMem = I2cRig::kMemoryAddress;

// Each row is a documented fact with either a check to run on a fresh rig or a reason the check is
// skipped, plus the model reports that the check must produce.
struct Fact {
  const char *name;
  const char *fact; // as the documentation states it, in short
  // The check is left empty only in rows that set unchecked; Holds skips those rows before it
  // would call it.
  std::function<void(I2cRig &)> check = {};
  // The `model` events the row causes, in order: a fragment of each.
  std::vector<std::string> reports = {};
  // This is the silicon revision the rig models; of the rows shown, only
  // R1p10GivesNoCompAfterAHeldReceive changes it.
  I2cRevision revision = kDefaultI2cRevision;
  // Why the fact cannot be checked on the model alone.
  const char *unchecked = nullptr;
};

// Each op holds a direction, the data bytes as uppercase hex with no separator, and the ack flag
// as the trace records it. The flag is false in the rows where the slave refused the address or a
// written byte.
Event Op(const char *dir, const char *bytes, bool ack) {
  return {{"dir", dir}, {"bytes", bytes}, {"ack", ack}};
}

// A transaction as its `i2c` event carries it, time included.
Event Transaction(Nanos t, const char *addr, Event ops, bool stop = true, bool lost = false) {
  Event event = {{"t", t}, {"ev", "i2c"}, {"addr", addr}, {"ops", std::move(ops)}, {"stop", stop}};
  // The arbitration_lost key is added only when it is set, so a plain transaction compares equal
  // only to an event without that key.
  if (lost) {
    event["arbitration_lost"] = true;
  }
  // The rig's controller is number 6 in every event.
  event["controller"] = 6;
  return event;
}

// Master transmit of the bytes to the memory slave at the rated dividers:
// returns the time of the ADDR write.
Nanos Send(I2cRig &rig, const std::vector<uint8_t> &bytes, uint32_t cr = 0) {
  // Rated sets the dividers and mode and Queue fills the transmit FIFO before the ADDR write
  // starts the transfer. t0 is read just before that write, so the rows' offsets (10 periods for
  // start and address, 9 per byte, 1 for the stop) count from the start.
  rig.Rated(cr);
  rig.Queue(bytes);
  const Nanos t0 = rig.Now();
  rig.Set(kAddr, kMem);
  return t0;
}

// Master receive of `size` bytes from the memory slave at the rated dividers
// (`cr` with CR.RW): returns the time of the ADDR write.
Nanos Receive(I2cRig &rig, uint32_t size, uint32_t cr) {
  rig.Rated(cr);
  // TRANS_SIZE must be set before ADDR, because the ADDR write starts the receive and the count
  // decides which byte is refused.
  rig.Set(kTransSize, size);
  const Nanos t0 = rig.Now();
  rig.Set(kAddr, kMem);
  return t0;
}

// Sets the memory slave's pointer in a transaction of its own, and lets it end.
void PointTo(I2cRig &rig, uint8_t at) {
  // A one-byte write sets the slave's pointer and Settle runs it past its stop. Writing kIsrAll
  // clears its COMP, so the row's own ISR checks start from 0.
  Send(rig, {at});
  rig.controller.Settle();
  rig.Set(kIsr, kIsrAll);
}

// Starts a receive of 17 bytes under HOLD from the start of the memory, which
// holds 0x40, 0x41, ...: it stalls after 16 with the FIFO full. Returns when
// ADDR was written.
Nanos StartLongRead(I2cRig &rig) {
  // This puts 0x40..0x6F at 0..47; the 17-byte read and its erratum read 32 bytes from here,
  // 0x40..0x5F.
  for (int i = 0; i < 48; i++) {
    rig.memory.memory[i] = static_cast<uint8_t>(0x40 + i);
  }
  PointTo(rig, 0);
  // The read is one byte more than the 16-byte receive FIFO holds, so HOLD stalls the bus after
  // 16.
  return Receive(rig, 17, kCrRw | kCrHold);
}

// The last transaction in the trace.
Event LastTransaction(I2cRig &rig) {
  const auto events = rig.Events("i2c");
  // An empty Event is returned when no transaction has ended yet, so a comparison fails rather
  // than touching an empty list.
  return events.empty() ? Event() : events.back();
}

const Fact kFacts[] = {
    // --- the registers
    {.name = "PowerOnValues",
     .fact = "CR, SR, ADDR, ISR and TRANS_SIZE read 0, TIME_OUT 0x1F and IMR 0x2FF at power-on",
     .check =
         [](I2cRig &rig) {
           // These are checked before any register write, since each row gets a fresh rig.
           for (auto [reg, value] : {std::pair{kCr, 0u},
                                     {kSr, 0u},
                                     {kAddr, 0u},
                                     {kIsr, 0u},
                                     {kTransSize, 0u},
                                     {kTimeOut, 0x1Fu},
                                     {kImr, 0x2FFu}}) {
             EXPECT_EQ(rig.Get(reg), value) << "offset " << reg;
           }
         }},
    {.name = "RegisterWidths",
     .fact = "ADDR holds bits 9:0, TRANS_SIZE and TIME_OUT 8 bits",
     .check =
         [](I2cRig &rig) {
           // CR.MS is clear at power-on, so this write starts nothing. Of 0xFFFF only bits 9:0
           // stay, reading 0x3FF, and 0x1FF in the 8-bit registers reads 0xFF.
           rig.Set(kAddr, 0xFFFF); // slave mode: only the register changes
           rig.Set(kTransSize, 0x1FF);
           rig.Set(kTimeOut, 0x1FF);
           // In transmit mode TRANS_SIZE would read the queued-byte count, which is 0 here
           // (TransSizeInTransmitCountsTheQueue).
           rig.Set(kCr, kCrRw); // TRANS_SIZE reads the register in receive mode
           EXPECT_EQ(rig.Get(kAddr), 0x3FFu);
           EXPECT_EQ(rig.Get(kTransSize), 0xFFu);
           EXPECT_EQ(rig.Get(kTimeOut), 0xFFu);
           EXPECT_TRUE(rig.Events("i2c").empty());
         }},
    {.name = "RegistersAre32BitsWide",
     .fact = "registers are 32 bits and accessed 32 bits wide",
     .check = [](I2cRig &rig) { EXPECT_EQ(rig.controller.Read(kIsr, 8), 0u); },
     .reports = {"8-bit read of ISR: the registers are 32 bits wide"}},
    {.name = "SrIsReadOnly",
     .fact = "SR is read-only: a write is ignored without effect (drivers' reset paths write it)",
     .check =
         [](I2cRig &rig) {
           Send(rig, {0x00, 0x11});
           // Right after the ADDR write, bytes are still queued (TXDV) and the start holds the bus
           // (BA).
           ASSERT_EQ(rig.Get(kSr), kSrTxdv | kSrBa);
           rig.Set(kSr, 0);
           rig.Set(kSr, 0xFFFFFFFF);
           EXPECT_EQ(rig.Get(kSr), kSrTxdv | kSrBa);
           EXPECT_TRUE(rig.controller.WriteChangesNothing(kSr, 32, 0x1E0));
           rig.controller.Settle();
           // The writes to SR left the transfer alone: the pointer byte 0x00, then 0x11, landed at
           // address 0.
           EXPECT_EQ(rig.memory.memory[0], 0x11);
         }},
    {.name = "IsrIsStickyWriteOneToClear",
     .fact = "ISR: sticky status bits, a 1 written clears one",
     .check =
         [](I2cRig &rig) {
           // The reports come in this order: RX_UNF first, then the one for the 17th byte.
           rig.Get(kData);                            // RX_UNF
           rig.Queue(std::vector<uint8_t>(17, 0xA5)); // the 17th overflows: TX_OVF
           ASSERT_EQ(rig.Get(kIsr), kIsrRxUnf | kIsrTxOvf);
           rig.Set(kIsr, 0);
           // Writing 0 clears nothing. The next write clears TX_OVF, and its COMP bit has no
           // effect because COMP was not set.
           EXPECT_EQ(rig.Get(kIsr), kIsrRxUnf | kIsrTxOvf);
           rig.Set(kIsr, kIsrTxOvf | kIsrComp);
           EXPECT_EQ(rig.Get(kIsr), kIsrRxUnf);
           rig.Set(kIsr, 0xFFFFFFFF);
           EXPECT_EQ(rig.Get(kIsr), 0u);
         },
     .reports = {"DATA read with the receive FIFO empty", "with 16 bytes queued"}},
    {.name = "InterruptMask",
     .fact = "IMR is a read-only mask (1 masked); a 1 in IER clears a mask bit, a 1 in IDR sets it",
     .check =
         [](I2cRig &rig) {
           // Bit 10 lies outside IMR's ten bits (0x2FF), so only COMP and NACK lose their mask.
           rig.Set(kIer, kIsrComp | kIsrNack | 0x400); // bit 10 is no source
           EXPECT_EQ(rig.Get(kImr), 0x2FFu & ~(kIsrComp | kIsrNack));
           rig.Set(kIdr, kIsrNack);
           EXPECT_EQ(rig.Get(kImr), 0x2FFu & ~kIsrComp);
           // IMR ignores the write, and the model reports the attempt.
           rig.Set(kImr, 0x2FF);
           EXPECT_EQ(rig.Get(kImr), 0x2FFu & ~kIsrComp);
           rig.Set(kIdr, 0x2FF);
           EXPECT_EQ(rig.Get(kImr), 0x2FFu);
         },
     .reports = {"of read-only IMR"}},
    {.name = "InterruptLine",
     .fact = "the interrupt line is ISR & ~IMR",
     .unchecked = "the board has no interrupt controller for the line to reach, and the driver "
                  "polls: the mask is checked as a register (InterruptMask)"},
    {.name = "SlaveMonitor",
     .fact = "CR.SLVMON, SLV_PAUSE and ISR.SLV_RDY: slave monitor mode",
     .unchecked = "slave monitor mode is not modelled: SLV_RDY is never set, and an access to "
                  "SLV_PAUSE is reported (MisuseIsReported)"},
    {.name = "ControllersAndClock",
     .fact = "eight controllers at 0x04010000 + n x 0x10000, input clock 200 MHz",
     .unchecked = "the addresses are the board's map (I2cOnBoard.EachControllerAtItsBase); the "
                  "input clock shows in every SCL period (SclFromTheDividers)"},

    // --- timing and addressing
    {.name = "SclFromTheDividers",
     .fact = "SCL = 200 MHz / (22 (DIV_A + 1) (DIV_B + 1)); a start with its address takes ten "
             "SCL periods, a byte nine, a stop one, which ends its transaction",
     .check =
         [](I2cRig &rig) {
           for (auto [divA, divB] : {std::pair{0u, 24u}, {1u, 45u}, {2u, 60u}, {3u, 63u}}) {
             SCOPED_TRACE(::testing::Message() << "DIV_A " << divA << " DIV_B " << divB);
             // For example, DIV_A 0 and DIV_B 24 give 200 MHz / (22 × 1 × 25) ≈ 364 kHz, or 550
             // input cycles per period.
             const Nanos p = SclPeriod(divA, divB);
             rig.Master(divA, divB);
             EXPECT_EQ(rig.controller.SclPeriod(), p);
             rig.Queue({0x10, 0xAA, 0xBB});
             const Nanos t0 = rig.Now();
             rig.Set(kAddr, kMem);
             // Start and address take 10 periods, three bytes 27 and the stop 1, so 38 periods in
             // all.
             const Nanos done = t0 + (10 + 3 * 9 + 1) * p;
             // One nanosecond before the stop, the bus is still busy and COMP is not yet set; at
             // the stop both change.
             rig.At(done - 1);
             EXPECT_TRUE(rig.BusActive());
             EXPECT_EQ(rig.Get(kIsr), 0u);
             rig.At(done);
             EXPECT_FALSE(rig.BusActive());
             EXPECT_EQ(rig.TakeIsr(), kIsrComp);
             // The start comes half a period after the ADDR write.
             EXPECT_EQ(rig.Wire().Starts().back(), t0 + p / 2);
             EXPECT_EQ(LastTransaction(rig), Transaction(done, "0x50", {Op("w", "10AABB", true)}));
             // The bus rests before the next pass, so each pass starts from an idle bus.
             rig.At(done + 5 * kMicrosecond);
           }
           // Every pass wrote the same two bytes at 0x10.
           EXPECT_EQ(rig.memory.memory[0x10], 0xAA);
           EXPECT_EQ(rig.memory.memory[0x11], 0xBB);
         }},
    {.name = "AboveTheRatingIsReported",
     .fact = "the IP is rated for SCL up to 400 kHz; faster dividers are outside its rating",
     .check =
         [](I2cRig &rig) {
           // (0,0) gives 200 MHz / 22 ≈ 9090 kHz and (1,4) gives 200 MHz / 220 ≈ 909 kHz. The
           // repeated (0,0) adds no second report and (0,24), about 364 kHz, adds none, so the row
           // expects exactly two.
           for (auto [divA, divB] : {std::pair{0u, 0u}, {0u, 0u}, {1u, 4u}, {0u, 24u}}) {
             const Nanos p = SclPeriod(divA, divB);
             rig.Master(divA, divB);
             rig.Queue({0x00, 0x01});
             const Nanos t0 = rig.Now();
             rig.Set(kAddr, kMem);
             rig.controller.Settle();
             // Two bytes take 10 + 18 + 1 = 29 periods at whatever speed the dividers set.
             EXPECT_EQ(rig.Now(), t0 + (10 + 18 + 1) * p) << "the transfer runs at the dividers";
           }
         },
     .reports = {"SCL at 9090 kHz (CR dividers 0x0000) is above the IP's 400 kHz rating",
                 "SCL at 909 kHz (CR dividers 0x4400)"}},
    {.name = "NormalAddressing",
     .fact = "CR.NEA: 7-bit addressing; without it the controller sends a 10-bit address "
             "header (11110 A9 A8 R/W), which no 7-bit slave answers (the model's reading)",
     .check =
         [](I2cRig &rig) {
           // NEA is left out. ADDR 0x250 has A9 A8 = 10, so the header is 11110 10, which is 0x7A;
           // nobody answers it, so NACK comes at 10 periods and the stop at 11.
           rig.Set(kCr, kCrMs | kCrAcken | (I2cRig::kDivB << 8));
           const Nanos t0 = rig.Now();
           rig.Set(kAddr, 0x250);
           rig.controller.Settle();
           EXPECT_EQ(rig.Get(kIsr), kIsrNack);
           EXPECT_EQ(LastTransaction(rig), Transaction(t0 + 11 * kP, "0x7A", {Op("w", "", false)}));
         }},

    // --- ADDR
    {.name = "AddrRepeatedStartOnAHeldBus",
     .fact = "ADDR: a repeated start while the bus is held; a write runs dry under HOLD with "
             "COMP, a receive follows and ends held with COMP; clearing HOLD sends the stop",
     .check =
         [](I2cRig &rig) {
           rig.memory.memory[0x20] = 0x01;
           rig.memory.memory[0x21] = 0x02;
           rig.memory.memory[0x22] = 0x03;
           const Nanos t0 = Send(rig, {0x20}, kCrHold);
           // The pointer byte 0x20 under HOLD takes 10 + 9 = 19 periods to COMP; after that the
           // bus stays held with the FIFO empty.
           rig.At(t0 + 19 * kP - 1);
           EXPECT_EQ(rig.Get(kIsr), 0u);
           rig.At(t0 + 19 * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp);
           EXPECT_TRUE(rig.BusActive());

           rig.At(t0 + 25 * kP);
           // For the repeated start, TRANS_SIZE and CR.RW are set first, then ADDR is written
           // while the bus is still held.
           rig.Set(kTransSize, 3);
           rig.Set(kCr, rig.Get(kCr) | kCrRw);
           const Nanos t1 = rig.Now();
           rig.Set(kAddr, kMem);
           // The third byte ends 10 + 3 × 9 = 37 periods after the repeated start's ADDR write,
           // and COMP is set as the hold begins.
           rig.At(t1 + 37 * kP - 1);
           EXPECT_EQ(rig.Get(kIsr), 0u);
           rig.At(t1 + 37 * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp) << "COMP when the hold begins";
           EXPECT_TRUE(rig.BusActive());
           EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{1, 2, 3}));
           // The third byte is refused because it brings TRANS_SIZE to 0.
           EXPECT_EQ(rig.memory.acks_, (std::vector<bool>{true, true, false}));
           // An i2c event is written only at the stop.
           EXPECT_TRUE(rig.Events("i2c").empty()) << "no stop yet";

           rig.At(t1 + 45 * kP);
           const Nanos t2 = rig.Now();
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
           EXPECT_EQ(rig.Get(kIsr), kIsrComp);
           // A start from idle comes half a period after ADDR, and the repeated start three
           // quarters of a period after it.
           EXPECT_EQ(rig.Wire().Starts(), (std::vector<Nanos>{t0 + kP / 2, t1 + 3 * kP / 4}));
           // Clearing HOLD at t2 sends the stop one period later, which ends a single transaction
           // holding both ops.
           EXPECT_EQ(LastTransaction(rig),
                     Transaction(t2 + kP, "0x50", {Op("w", "20", true), Op("r", "010203", true)}));
         }},
    {.name = "AddrWhileOurStopGoesOut",
     .fact = "ADDR written while our stop is still going out: a start as soon as the bus is free",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Send(rig, {0x00, 0xA1});
           // Two bytes end at 10 + 18 + 1 = 29 periods; the next ADDR is written half a period
           // before that.
           const Nanos free = t0 + (10 + 18 + 1) * kP;
           rig.At(free - kP / 2);
           rig.Queue({0x10, 0xB2});
           rig.Set(kAddr, kMem); // at once, as a driver re-arming for its next chunk
           rig.At(free);
           EXPECT_TRUE(rig.BusActive()) << "the next start follows at once";
           rig.controller.Settle();
           EXPECT_EQ(rig.Now(), free + 29 * kP);
           // The second start comes half a period after the first stop, and its two bytes end 29
           // periods after that stop.
           EXPECT_EQ(rig.Wire().Starts(), (std::vector<Nanos>{t0 + kP / 2, free + kP / 2}));
           auto events = rig.Events("i2c");
           ASSERT_EQ(events.size(), 2u);
           EXPECT_EQ(events[0], Transaction(free, "0x50", {Op("w", "00A1", true)}));
           EXPECT_EQ(events[1], Transaction(free + 29 * kP, "0x50", {Op("w", "10B2", true)}));
           EXPECT_EQ(rig.memory.memory[0x10], 0xB2);
         }},
    {.name = "AddrWhileAnotherMasterFinishes",
     .fact = "losing arbitration sets ARB_LOST and ends the transfer; ADDR written while the "
             "other master finishes starts as soon as the bus is free",
     .check =
         [](I2cRig &rig) {
           rig.Rated();
           rig.controller.InjectFault({I2cFault::Kind::ArbitrationLost});
           rig.Queue({0x00});
           const Nanos t0 = rig.Now();
           rig.Set(kAddr, kMem); // A0 on the wire: the other master sends 20 and wins at bit 0
           rig.At(t0 + 2 * kP);
           // Only ARB_LOST is set. The lost transaction's event, at 2 periods, has no stop and
           // carries arbitration_lost.
           EXPECT_EQ(rig.TakeIsr(), kIsrArbLost) << "no COMP";
           EXPECT_TRUE(rig.BusActive()) << "the winner owns the bus";
           rig.Queue({0x5A});
           rig.Set(kAddr, kMem); // the retry, at once
           // The winner's transaction ends with its stop at 11 periods, and the retry's stop comes
           // 29 periods after that.
           const Nanos free = t0 + 11 * kP;
           rig.controller.Settle();
           EXPECT_EQ(rig.memory.memory[0], 0x5A);
           EXPECT_EQ(rig.Wire().Stops(), (std::vector<Nanos>{free, free + 29 * kP}));
           auto events = rig.Events("i2c");
           ASSERT_EQ(events.size(), 2u);
           EXPECT_EQ(events[0],
                     Transaction(t0 + 2 * kP, "0x50", {Op("w", "", false)}, false, true));
           EXPECT_EQ(events[1], Transaction(free + 29 * kP, "0x50", {Op("w", "005A", true)}));
         },
     .reports = {"arbitration lost at bit 0"}},
    {.name = "AddrWhileAMessageIsOnTheWire",
     .fact = "model's choice: ADDR written while a message is still on the wire starts when the "
             "message has ended",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Send(rig, {0x00, 0x01});
           // At 12 periods the first message is on the wire. The second ADDR, with the FIFO empty,
           // waits for the stop at 29 and then takes 10 + 1 periods.
           rig.At(t0 + 12 * kP);
           rig.Set(kAddr, kMem);
           rig.controller.Settle();
           const Nanos first = t0 + 29 * kP;
           auto events = rig.Events("i2c");
           ASSERT_EQ(events.size(), 2u);
           EXPECT_EQ(events[0], Transaction(first, "0x50", {Op("w", "0001", true)}));
           EXPECT_EQ(events[1], Transaction(first + 11 * kP, "0x50", {Op("w", "", true)}));
         },
     .reports = {"ADDR write (0x050) while a message is on the wire"}},

    // --- DATA and the FIFOs
    {.name = "SixteenByteFifos",
     .fact = "DATA: a write pushes into the 16-byte transmit FIFO (with 16 queued: TX_OVF, the "
             "byte lost), a read pops the 16-byte receive FIFO (empty: RX_UNF, reads 0)",
     .check =
         [](I2cRig &rig) {
           rig.Rated();
           // The pointer 0x00 and the bytes 1..15 fill all 16 places, so 0xEE is lost with TX_OVF
           // and reported.
           rig.Queue({0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
           rig.Set(kData, 0xEE);
           EXPECT_EQ(rig.Get(kTransSize), 16u);
           EXPECT_EQ(rig.TakeIsr(), kIsrTxOvf);
           rig.Set(kAddr, kMem);
           rig.controller.Settle();
           EXPECT_EQ(LastTransaction(rig)["ops"][0]["bytes"], "000102030405060708090A0B0C0D0E0F");
           PointTo(rig, 0);
           // Addresses 0..14 now hold 1..15, so a read from 0 gives 1..15 and then the 0 still at
           // address 15.
           Receive(rig, 16, kCrRw);
           rig.controller.Settle();
           EXPECT_EQ(rig.Drain(16),
                     (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));
           // A 17th DATA read finds the FIFO empty, returns 0, sets RX_UNF and is reported. DATA
           // stays set from the full FIFO because ISR bits are sticky.
           EXPECT_EQ(rig.Get(kData), 0u);
           EXPECT_EQ(rig.Get(kIsr), kIsrComp | kIsrData | kIsrRxUnf);
         },
     .reports = {"DATA write (0xEE) with 16 bytes queued",
                 "DATA read with the receive FIFO empty"}},
    {.name = "ClearFifo",
     .fact = "CLR_FIFO empties both FIFOs and clears TRANS_SIZE; it reads 1 until the clear has "
             "finished, a few input-clock cycles later",
     .check =
         [](I2cRig &rig) {
           rig.Rated(kCrRw | kCrHold);
           rig.Set(kTransSize, 9);
           rig.Queue({1, 2, 3});
           rig.Set(kCr, rig.Get(kCr) | kCrClrFifo);
           const Nanos cleared = rig.Now();
           // 20 ns is four input-clock cycles at 200 MHz: CLR_FIFO still reads 1 at 19 ns and
           // reads 0 at 20.
           rig.At(cleared + 19);
           EXPECT_NE(rig.Get(kCr) & kCrClrFifo, 0u) << "reads 1 while the clear runs";
           rig.At(cleared + 20);
           // Only CLR_FIFO has dropped out of CR; the dividers, mode and HOLD are kept.
           EXPECT_EQ(rig.Get(kCr), kCrMs | kCrNea | kCrAcken | kCrRw | kCrHold | (24u << 8));
           EXPECT_EQ(rig.Get(kTransSize), 0u);
           EXPECT_EQ(rig.Get(kSr), 0u);
           EXPECT_TRUE(rig.controller.FifosEmpty());
         }},

    // --- master receive
    {.name = "ReceiveCountsDownAndRefusesTheLast",
     .fact = "receive: TRANS_SIZE then ADDR sends the address with the read bit; each byte goes "
             "into the FIFO and TRANS_SIZE counts down; every byte is acknowledged but the one "
             "that brings TRANS_SIZE to 0; with HOLD clear a stop follows, with COMP",
     .check =
         [](I2cRig &rig) {
           PointTo(rig, 0x20);
           rig.memory.memory[0x20] = 0x01;
           rig.memory.memory[0x21] = 0x02;
           rig.memory.memory[0x22] = 0x03;
           const Nanos t0 = Receive(rig, 3, kCrRw);
           for (uint32_t k = 0; k < 3; k++) {
             // Byte k lands at 10 + 9(k + 1) periods, that is 19, 28 and 37, and TRANS_SIZE goes
             // 3→2→1→0 at those instants; the stop follows at 38.
             const Nanos landed = t0 + (10 + 9 * (k + 1)) * kP;
             rig.At(landed - 1);
             EXPECT_EQ(rig.Get(kTransSize), 3 - k);
             rig.At(landed);
             EXPECT_EQ(rig.Get(kTransSize), 2 - k);
             EXPECT_NE(rig.Get(kSr) & kSrRxdv, 0u);
           }
           rig.controller.Settle();
           EXPECT_EQ(rig.Get(kIsr), kIsrComp);
           EXPECT_FALSE(rig.BusActive());
           EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{1, 2, 3}));
           EXPECT_EQ(rig.memory.acks_, (std::vector<bool>{true, true, false}));
           EXPECT_EQ(LastTransaction(rig),
                     Transaction(t0 + 38 * kP, "0x50", {Op("r", "010203", true)}));
         }},
    {.name = "ReceiveEndsHeldUnderHold",
     .fact = "TRANS_SIZE reaching 0 with HOLD set: the bus is held (SCL low, SR.BA set) and "
             "COMP is set",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Receive(rig, 2, kCrRw | kCrHold);
           // Two bytes end at 10 + 18 = 28 periods; ten periods later the bus is still held with
           // SCL low.
           const Nanos held = t0 + 28 * kP;
           rig.At(held + 10 * kP);
           EXPECT_EQ(rig.Get(kIsr), kIsrComp);
           EXPECT_EQ(rig.Get(kSr), kSrRxdv | kSrBa);
           EXPECT_FALSE(rig.Wire().SclHigh(held + 10 * kP));
           EXPECT_TRUE(rig.Events("i2c").empty());
           // Draining the FIFO and clearing HOLD ends the transaction with a stop, so the row's
           // closing wire check has a stop to match.
           rig.Drain(2);
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
         }},
    {.name = "R1p10GivesNoCompAfterAHeldReceive",
     .fact = "revision r1p10 gives no COMP after a master receive while HOLD is set; r1p14 "
             "(ReceiveEndsHeldUnderHold) gives it",
     .check =
         [](I2cRig &rig) {
           Receive(rig, 2, kCrRw | kCrHold);
           // 30 periods cover the 28 of the two bytes; under r1p10, ISR stays 0 and the bus stays
           // held.
           rig.At(rig.Now() + 30 * kP);
           EXPECT_EQ(rig.Get(kIsr), 0u);
           EXPECT_TRUE(rig.BusActive());
           rig.Drain(2);
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
           EXPECT_EQ(rig.Get(kIsr), kIsrComp) << "the stop that clearing HOLD sends gives it";
         },
     .revision = I2cRevision::R1p10},
    {.name = "DataAtFourteenBytes",
     .fact = "ISR.DATA is set when the receive FIFO holds 14 bytes or more",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Receive(rig, 15, kCrRw);
           // At 10 + 13 × 9 periods the FIFO has 13 bytes and DATA is clear; the 14th byte, 9
           // periods later, sets it.
           rig.At(t0 + (10 + 13 * 9) * kP);
           EXPECT_EQ(rig.Get(kIsr), 0u) << "13 bytes";
           rig.At(t0 + (10 + 14 * 9) * kP);
           EXPECT_EQ(rig.Get(kIsr), kIsrData) << "14 bytes";
           rig.controller.Settle();
           rig.Drain(15);
         }},
    {.name = "ReceiveStallsOnAFullFifoUnderHold",
     .fact = "FIFO full while TRANS_SIZE > 0 with HOLD set: SCL held low until software reads "
             "DATA; TRANS_SIZE 17 stops after 16 reading 1, and a value written in the stall "
             "is the number of bytes still to receive",
     .check =
         [](I2cRig &rig) {
           // 16 bytes fill the FIFO at 10 + 16 × 9 = 154 periods; TRANS_SIZE stays at 1 and SCL
           // stays low.
           const Nanos stall = StartLongRead(rig) + (10 + 16 * 9) * kP;
           rig.At(stall + 20 * kP);
           EXPECT_EQ(rig.Get(kTransSize), 1u);
           EXPECT_EQ(rig.Get(kIsr), kIsrData) << "no COMP";
           EXPECT_EQ(rig.Get(kSr), kSrRxdv | kSrBa);
           EXPECT_FALSE(rig.Wire().SclHigh(stall + 20 * kP));
           // Written during the stall, 3 becomes the number of bytes still to receive, in place of
           // the 1.
           rig.Set(kTransSize, 3);
           rig.At(stall + 25 * kP);
           EXPECT_EQ(rig.Get(kTransSize), 3u) << "no room yet";
           EXPECT_EQ(rig.Drain(1), std::vector<uint8_t>{0x40});
           const Nanos resumed = rig.Now();
           rig.Drain(15);
           // Draining one byte makes room. Three more bytes then take 3 × 9 = 27 periods and
           // follow the 16 from 0x40, so they are 0x50..0x52.
           rig.At(resumed + 27 * kP);
           EXPECT_EQ(rig.Get(kIsr) & kIsrComp, kIsrComp);
           EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{0x50, 0x51, 0x52}));
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
           // The pointer write accounts for 19 falls and the read for 1 + 9 + 19 × 9, where 19 =
           // 16 + 3 bytes.
           EXPECT_EQ(rig.Wire().SclFalls().size(), 19 + (1 + 9 + 19 * 9u))
               << "the pointer write, then the read: nothing clocked in the stall";
         }},
    {.name = "ReceiveOverflowWithoutHold",
     .fact = "FIFO full while TRANS_SIZE > 0 with HOLD clear: the next byte sets SR.RXOVF and "
             "RX_OVF, is not acknowledged, and a stop follows (model: no COMP, the byte lost)",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Receive(rig, 20, kCrRw);
           // The 17th byte, at 10 + 17 × 9 periods, finds the FIFO full; it is refused and the
           // stop follows one period later.
           const Nanos overflow = t0 + (10 + 17 * 9) * kP;
           rig.At(overflow - 1);
           EXPECT_EQ(rig.Get(kSr) & kSrRxovf, 0u);
           rig.At(overflow + kP);
           EXPECT_EQ(rig.Get(kSr), kSrRxdv | kSrRxovf) << "bus free after the stop";
           EXPECT_EQ(rig.Get(kIsr), kIsrData | kIsrRxOvf) << "no COMP";
           // 20 − 16 = 4, because the lost byte does not count down.
           EXPECT_EQ(rig.Get(kTransSize), 4u);
           ASSERT_EQ(rig.memory.acks_.size(), 17u);
           EXPECT_FALSE(rig.memory.acks_.back());
           EXPECT_EQ(LastTransaction(rig)["t"], overflow + kP);
           rig.Drain(16);
         },
     .reports = {"receive FIFO full with HOLD clear"}},
    {.name = "AckenDecidesAcknowledgement",
     .fact = "CR.ACKEN: the master acknowledges received bytes only while it is set; a slave "
             "whose byte was refused lets SDA go, so the bytes after it read 0xFF",
     .check =
         [](I2cRig &rig) {
           rig.memory.memory[0] = 0x11;
           rig.memory.memory[1] = 0x22;
           PointTo(rig, 0);
           rig.Rated(kCrRw);
           // ACKEN is cleared after Rated set it and before the ADDR write.
           rig.Set(kCr, rig.Get(kCr) & ~kCrAcken);
           rig.Set(kTransSize, 3);
           rig.Set(kAddr, kMem);
           rig.controller.Settle();
           // The master refuses the first byte, 0x11, so the slave logs only that one ack and lets
           // SDA go; the other two bytes read 0xFF.
           EXPECT_EQ(rig.memory.acks_, std::vector<bool>{false});
           EXPECT_EQ(rig.Drain(3), (std::vector<uint8_t>{0x11, 0xFF, 0xFF}));
           EXPECT_EQ(LastTransaction(rig)["ops"][0]["bytes"], "11FFFF");
         }},

    // --- master transmit
    {.name = "TransmitTakesBytesQueuedMeanwhile",
     .fact = "transmit: the bytes in the FIFO follow the address, and bytes written to DATA "
             "while the transfer runs join the queue",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Send(rig, {0x00, 0x01});
           // 15 periods falls inside the first data byte (periods 10..19), yet 0x02 still joins,
           // making three bytes and 10 + 27 + 1 = 38 periods.
           rig.At(t0 + 15 * kP);
           rig.Queue({0x02});
           rig.controller.Settle();
           EXPECT_EQ(LastTransaction(rig),
                     Transaction(t0 + 38 * kP, "0x50", {Op("w", "000102", true)}));
         }},
    {.name = "TransmitRunsDryUnderHold",
     .fact = "transmit FIFO empty with HOLD set: the bus held (SCL low) and COMP; a later DATA "
             "write resumes the transfer",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Send(rig, {0x30, 0x01}, kCrHold);
           // Two bytes take 28 periods and leave the bus held with COMP. The DATA write at 40
           // periods resumes the transfer, and that byte ends 9 periods later at 49.
           rig.At(t0 + 28 * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp);
           rig.At(t0 + 40 * kP);
           EXPECT_TRUE(rig.BusActive());
           EXPECT_FALSE(rig.Wire().SclHigh(t0 + 40 * kP));
           rig.Set(kData, 0x02);
           rig.At(t0 + 49 * kP - 1);
           EXPECT_EQ(rig.Get(kIsr), 0u);
           rig.At(t0 + 49 * kP);
           EXPECT_EQ(rig.Get(kIsr), kIsrComp);
           EXPECT_EQ(rig.memory.memory[0x31], 0x02);
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
           // HOLD is cleared at 49 periods, so the stop comes at 50.
           EXPECT_EQ(LastTransaction(rig),
                     Transaction(t0 + 50 * kP, "0x50", {Op("w", "300102", true)}));
         }},
    {.name = "TransSizeInTransmitCountsTheQueue",
     .fact = "TRANS_SIZE in transmit mode reads the bytes still queued; a write sets the "
             "register but creates or removes no data (the model's choice)",
     .check =
         [](I2cRig &rig) {
           rig.Rated();
           rig.Queue({1, 2, 3});
           EXPECT_EQ(rig.Get(kTransSize), 3u);
           // In transmit mode the written 10 is kept, but the read still shows the 3 queued bytes;
           // once CR.RW is set, the 10 shows.
           rig.Set(kTransSize, 10);
           EXPECT_EQ(rig.Get(kTransSize), 3u);
           rig.Set(kCr, rig.Get(kCr) | kCrRw);
           EXPECT_EQ(rig.Get(kTransSize), 10u);
         }},

    // --- both directions
    {.name = "ClearingHoldSendsTheStop",
     .fact = "clearing HOLD while the bus is held sends the stop and sets COMP again; SR.BA "
             "stays set until the stop has been sent",
     .check =
         [](I2cRig &rig) {
           Send(rig, {0x00}, kCrHold);
           // COMP comes at 19 periods; at 25 the bus is still held.
           rig.At(rig.Now() + 25 * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp);
           const Nanos released = rig.Now();
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           // BA and ISR stay unchanged until the stop goes out, one period after HOLD is cleared.
           rig.At(released + kP - 1);
           EXPECT_TRUE(rig.BusActive());
           EXPECT_EQ(rig.Get(kIsr), 0u);
           rig.At(released + kP);
           EXPECT_FALSE(rig.BusActive());
           EXPECT_EQ(rig.Get(kIsr), kIsrComp);
           EXPECT_EQ(rig.Wire().Stops(), std::vector<Nanos>{released + kP});
         }},
    {.name = "NotAcknowledgedEndsTheTransfer",
     .fact = "a slave not acknowledging its address or a written byte sets NACK and ends the "
             "transfer: a stop with HOLD clear, the held bus with it (model: no COMP)",
     .check =
         [](I2cRig &rig) {
           struct Case {
             const char *name;
             uint8_t address;
             bool nackAddress;
             std::optional<unsigned> nackByte;
             bool hold;
             Nanos nackAt; // SCL periods after the ADDR write
             const char *bytes;
           };
           // For nackAt, a refused address ends at 10 periods and a refused data byte n at 10 +
           // 9(n + 1), so byte 2 at 37 and byte 0 at 19. The bytes field lists what went out up to
           // and including the refused byte.
           const Case cases[] = {
               {"nobody at the address", 0x23, false, {}, false, 10, ""},
               {"address refused, hold", kMem, true, {}, true, 10, ""},
               {"third byte refused", kMem, false, 2, false, 37, "001122"},
               {"first byte refused, hold", kMem, false, 0, true, 19, "00"},
           };
           for (const Case &c : cases) {
             SCOPED_TRACE(c.name);
             // nackDataByte counts the data bytes after the address, starting from 0.
             rig.memory.nackAddress = c.nackAddress;
             rig.memory.nackDataByte = c.nackByte;
             rig.Rated(c.hold ? kCrHold : 0);
             rig.Queue({0x00, 0x11, 0x22, 0x33});
             const Nanos t0 = rig.Now();
             rig.Set(kAddr, c.address);
             rig.At(t0 + c.nackAt * kP - 1);
             EXPECT_EQ(rig.Get(kIsr), 0u);
             rig.At(t0 + c.nackAt * kP);
             EXPECT_EQ(rig.TakeIsr(), kIsrNack);
             rig.At(t0 + (c.nackAt + 1) * kP);
             // Without HOLD the stop comes one period after the NACK; with HOLD the bus stays
             // held.
             EXPECT_EQ(rig.BusActive(), c.hold) << "stop without HOLD, held bus with it";
             Nanos end = t0 + (c.nackAt + 1) * kP;
             if (c.hold) {
               // The held cases are released two periods later, and the stop follows one period
               // after that.
               const Nanos released = rig.Now() + 2 * kP;
               rig.At(released);
               rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
               rig.controller.Settle();
               EXPECT_EQ(rig.TakeIsr(), kIsrComp);
               end = released + kP;
             }
             EXPECT_EQ(LastTransaction(rig), Transaction(end, c.address == kMem ? "0x50" : "0x23",
                                                         {Op("w", c.bytes, false)}));
             // CLR_FIFO drops the bytes never sent, so the next case queues onto an empty FIFO;
             // waiting one period outlasts the 20 ns clear.
             rig.Set(kCr, rig.Get(kCr) | kCrClrFifo);
             rig.At(rig.Now() + kP);
           }
           // Only the third case stores data: the pointer 0x00, then 0x11 at address 0, before
           // 0x22 is refused.
           EXPECT_EQ(rig.memory.memory[0x00], 0x11);
         }},
    {.name = "SlaveStretchTimesOut",
     .fact = "SCL held low by a slave longer than TIME_OUT SCL periods sets TO; the transfer goes "
             "on once the slave lets go",
     .check =
         [](I2cRig &rig) {
           // The slave stretches SCL for 6 periods twice, first right after the address; TIME_OUT
           // 5 sets TO 5 periods into each stretch.
           rig.memory.stretch = 6 * kP;
           rig.Rated();
           rig.Set(kTimeOut, 5);
           rig.Queue({0x00, 0x01});
           const Nanos t0 = rig.Now();
           rig.Set(kAddr, kMem);
           const Nanos stretch = t0 + 10 * kP;
           rig.At(stretch + 5 * kP - 1);
           EXPECT_EQ(rig.Get(kIsr), 0u);
           rig.At(stretch + 5 * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrTo) << "SCL low for TIME_OUT periods";
           // Two stretched bytes at 6 + 9 periods each, then the stop, give 10 + 30 + 1 periods
           // from t0.
           const Nanos done = stretch + 2 * (6 + 9) * kP + kP;
           rig.At(done - 1);
           // TakeIsr cleared the first TO, so the TO read here comes from the second stretch.
           EXPECT_EQ(rig.Get(kIsr), kIsrTo) << "the second stretch times out too";
           rig.At(done);
           EXPECT_EQ(rig.Get(kIsr), kIsrTo | kIsrComp);
           EXPECT_EQ(rig.memory.memory[0], 0x01);
           EXPECT_EQ(LastTransaction(rig), Transaction(done, "0x50", {Op("w", "0001", true)}));
         }},
    {.name = "TimeOutCannotBeSwitchedOff",
     .fact = "the time-out cannot be switched off: TIME_OUT 0 times out at once",
     .check =
         [](I2cRig &rig) {
           // A 1 ns stretch is enough: with TIME_OUT 0, TO is set as soon as the slave holds SCL
           // after the address.
           rig.memory.stretch = 1;
           rig.Rated();
           rig.Set(kTimeOut, 0);
           rig.Queue({0x00});
           const Nanos t0 = rig.Now();
           rig.Set(kAddr, kMem);
           rig.At(t0 + 10 * kP);
           EXPECT_EQ(rig.Get(kIsr), kIsrTo);
           rig.controller.Settle();
         }},
    {.name = "StalledReceiveTimesOutIntoTheInvalidRead",
     .fact = "the master's own hold of SCL in a receive times out too (HOLD with a full FIFO); "
             "the erratum follows by itself: 16 more bytes read, TRANS_SIZE rolls over to 0xFF",
     .check =
         [](I2cRig &rig) {
           // The stall begins at 10 + 16 × 9 periods, and the power-on TIME_OUT of 0x1F periods
           // later sets TO.
           const Nanos timeout = StartLongRead(rig) + (10 + 16 * 9 + 0x1F) * kP;
           rig.At(timeout - 1);
           EXPECT_EQ(rig.TakeIsr(), kIsrData);
           EXPECT_EQ(rig.Get(kTransSize), 1u);
           rig.At(timeout);
           EXPECT_EQ(rig.TakeIsr(), kIsrTo);
           // TRANS_SIZE rolls from 1 over to 0xFF, and 16 more bytes (16 × 9 periods) are read
           // into a FIFO that is already full.
           EXPECT_EQ(rig.Get(kTransSize), 0xFFu);
           const Nanos done = timeout + 16 * 9 * kP;
           rig.At(done - 1);
           EXPECT_EQ(rig.Get(kIsr), kIsrData | kIsrRxOvf) << "the FIFO full: every byte overflowed";
           rig.At(done);
           EXPECT_EQ(rig.Get(kIsr), kIsrData | kIsrRxOvf | kIsrComp) << "held again";
           EXPECT_EQ(rig.Get(kSr), kSrRxdv | kSrRxovf | kSrBa);
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
           // The FIFO kept the first 16 bytes, 0x40..0x4F, while the wire carried all 32.
           EXPECT_EQ(rig.Drain(16).back(), 0x4F);
           EXPECT_EQ(rig.memory.acks_.size(), 32u);
           EXPECT_EQ(LastTransaction(rig)["ops"][0]["bytes"],
                     "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F");
           // The stop comes one period after HOLD is cleared at done.
           EXPECT_EQ(LastTransaction(rig)["t"], done + kP);
         },
     .reports = {"SCL held low by the master for TIME_OUT (0x1F SCL periods) in a receive"}},
    {.name = "HeldReceiveTimesOutIntoTheInvalidRead",
     .fact = "the master's hold after the last byte of a receive times out too, and the erratum "
             "follows, again after each TIME_OUT while software stays away",
     .check =
         [](I2cRig &rig) {
           rig.memory.memory[0] = 0x11;
           rig.memory.memory[1] = 0x22;
           PointTo(rig, 0);
           const Nanos t0 = Receive(rig, 2, kCrRw | kCrHold);
           // Two bytes end held at 28 periods. Both are drained, so only the erratum fills the
           // FIFO.
           const Nanos held = t0 + 28 * kP;
           rig.At(held);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp);
           EXPECT_EQ(rig.Drain(2), (std::vector<uint8_t>{0x11, 0x22}));
           const Nanos timeout = held + 0x1F * kP;
           rig.At(timeout);
           EXPECT_EQ(rig.TakeIsr(), kIsrTo);
           EXPECT_EQ(rig.Get(kTransSize), 0xFFu);
           // The 16 bytes of the invalid read are followed by another hold of 0x1F periods before
           // TO is set again.
           const Nanos again = timeout + (16 * 9 + 0x1F) * kP;
           rig.At(again - 1);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp | kIsrData) << "16 bytes in, held again";
           // The slave saw its second byte refused and let SDA go, so every erratum byte reads
           // 0xFF.
           EXPECT_EQ(rig.Drain(16), std::vector<uint8_t>(16, 0xFF)) << "the slave let SDA go";
           rig.At(again);
           EXPECT_EQ(rig.Get(kIsr), kIsrTo) << "the second hold times out too";
           rig.At(again + 10 * kP);
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold); // software back: the invalid read runs out
           rig.controller.Settle();
           // The invalid read begun at the second TO still runs its 16 bytes, so the stop comes 16
           // × 9 + 1 periods after that TO.
           EXPECT_EQ(rig.Now(), again + 16 * 9 * kP + kP);
           EXPECT_EQ(rig.Drain(16), std::vector<uint8_t>(16, 0xFF));
           EXPECT_EQ(rig.memory.acks_, (std::vector<bool>{true, false}));
           // The read carried 2 + 32 bytes: 0x11, 0x22, then 32 bytes of 0xFF written as 64 hex
           // digits.
           EXPECT_EQ(LastTransaction(rig)["ops"][0]["bytes"], "1122" + std::string(64, 'F'));
         },
     .reports = {"in a receive: ISR.TO, then the erratum's invalid read",
                 "in a receive: ISR.TO, then the erratum's invalid read"}},
    {.name = "TransmitHoldTimesOut",
     .fact = "model's choice (unsettled on silicon): the master's hold in a transmit times out "
             "too, once per hold, and nothing else happens",
     .check =
         [](I2cRig &rig) {
           const Nanos t0 = Send(rig, {0x00}, kCrHold);
           // One byte under HOLD is held at 19 periods, TO is set 0x1F periods later, and nothing
           // more happens by 100 periods.
           const Nanos held = t0 + 19 * kP;
           rig.At(held + 0x1F * kP - 1);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp);
           rig.At(held + 0x1F * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrTo);
           rig.At(held + 100 * kP);
           EXPECT_EQ(rig.Get(kIsr), 0u) << "once per hold";
           rig.Set(kData, 0x77);
           // The DATA write at 100 periods resumes the transfer, and its byte ends 9 periods
           // later.
           rig.At(held + 109 * kP);
           EXPECT_EQ(rig.TakeIsr(), kIsrComp);
           rig.Set(kCr, rig.Get(kCr) & ~kCrHold);
           rig.controller.Settle();
           EXPECT_EQ(rig.memory.memory[0], 0x77);
         }},
    {.name = "BusActive",
     .fact = "SR.BA is set from the start condition until the stop, and while another master "
             "owns the bus",
     .check =
         [](I2cRig &rig) {
           rig.Rated();
           rig.Queue({0x00});
           EXPECT_FALSE(rig.BusActive());
           const Nanos t0 = rig.Now();
           rig.Set(kAddr, kMem);
           EXPECT_TRUE(rig.BusActive());
           // One byte takes 10 + 9 + 1 = 20 periods to the stop.
           rig.At(t0 + 20 * kP - 1);
           EXPECT_TRUE(rig.BusActive());
           rig.At(t0 + 20 * kP);
           EXPECT_FALSE(rig.BusActive());
           // Another master keeping the bus busy for 10 us sets BA with no transaction of ours,
           // and the model reports it.
           rig.controller.InjectFault({I2cFault::Kind::BusBusy, 10});
           EXPECT_TRUE(rig.BusActive());
           rig.At(t0 + 20 * kP + 10 * kMicrosecond);
           EXPECT_FALSE(rig.BusActive());
         },
     .reports = {"another master owns the bus for 10 us"}},
};

// A row by its name, in gtest's messages.
void PrintTo(const Fact &fact, std::ostream *out) {
  *out << fact.name;
}

class I2cBehaviour : public ::testing::TestWithParam<Fact> {};

TEST_P(I2cBehaviour, Holds) {
  const Fact &fact = GetParam();
  // A row that cannot be checked shows as skipped, with its reason.
  if (fact.unchecked != nullptr) {
    GTEST_SKIP() << fact.fact << ": " << fact.unchecked;
  }
  SCOPED_TRACE(fact.fact);
  // Each row gets a fresh rig, so no row sees another row's registers, wire or events.
  I2cRig rig(fact.revision);
  fact.check(rig);

  // Every transaction is on the wire at the time of its event.
  const Waveform wire = rig.Wire();
  const std::vector<Nanos> stops = wire.Stops();
  const std::vector<Nanos> falls = wire.SclFalls();
  for (const Event &event : rig.Events("i2c")) {
    const Nanos t = event["t"];
    // A transaction with a stop must match a stop on the wire; one without a stop, as after a lost
    // arbitration, must match an SCL fall.
    const std::vector<Nanos> &marks = event["stop"] == true ? stops : falls;
    EXPECT_NE(std::find(marks.begin(), marks.end(), t), marks.end())
        << "no " << (event["stop"] == true ? "stop" : "SCL fall") << " at " << event.dump();
  }
  const std::vector<std::string> reports = rig.Reports();
  // The counts are compared first so the loop stays inside both lists; each report must then
  // contain its row's fragment, in order.
  ASSERT_EQ(reports.size(), fact.reports.size()) << ::testing::PrintToString(reports);
  for (size_t i = 0; i < reports.size(); i++) {
    EXPECT_NE(reports[i].find(fact.reports[i]), std::string::npos) << reports[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Facts, I2cBehaviour, ::testing::ValuesIn(kFacts),
                         [](const ::testing::TestParamInfo<Fact> &info) {
                           // Row names become test names, so each one must be unique and valid as
                           // a test name.
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace vb
