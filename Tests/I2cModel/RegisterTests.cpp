// SPDX-License-Identifier: BSD-2-Clause-Patent
// Register behaviour of the controller outside transfers: power-on values,
// write-one-to-clear status, the interrupt mask, the FIFO clear, and misuse.
#include "I2cRig.h"

#include <functional>
#include <gtest/gtest.h>

namespace vb {
namespace {

// IMR starts at 0x2FF, every source bit set, and the IER test below shows a set bit means masked;
// TIME_OUT starts at 0x1F.
TEST(I2cRegisters, PowerOnValues) {
  I2cRig rig;
  struct Case {
    uint64_t reg;
    uint32_t value;
  };
  for (Case c : {Case{kCr, 0}, Case{kSr, 0}, Case{kAddr, 0}, Case{kIsr, 0}, Case{kTransSize, 0},
                 Case{kTimeOut, 0x1F}, Case{kImr, 0x2FF}}) {
    EXPECT_EQ(rig.Get(c.reg), c.value) << "offset " << c.reg;
  }
  // Reading these registers at power-on is proper use, so it must produce no `model` event.
  EXPECT_TRUE(rig.Reports().empty());
}

TEST(I2cRegisters, IsrBitsAreStickyAndWriteOneToClear) {
  I2cRig rig;
  // DATA is read with the receive FIFO empty to raise RX_UNF, the first of the two sticky bits
  // this test needs.
  rig.Get(kData);                            // RX_UNF
  rig.Queue(std::vector<uint8_t>(17, 0xA5)); // the 17th overflows: TX_OVF
  ASSERT_EQ(rig.Get(kIsr), kIsrRxUnf | kIsrTxOvf);
  // ISR is write-one-to-clear, so a write of zeros clears nothing and the bits stay set.
  rig.Set(kIsr, 0); // writing zeros changes nothing
  EXPECT_EQ(rig.Get(kIsr), kIsrRxUnf | kIsrTxOvf);
  // COMP was never set, so writing its 1 has no effect and only TX_OVF is cleared.
  rig.Set(kIsr, kIsrTxOvf | kIsrComp);
  EXPECT_EQ(rig.Get(kIsr), kIsrRxUnf);
  // All ones, including bits with no source, clear whatever is left.
  rig.Set(kIsr, 0xFFFFFFFF);
  EXPECT_EQ(rig.Get(kIsr), 0u);
}

TEST(I2cRegisters, InterruptEnableAndDisableMoveTheMask) {
  I2cRig rig;
  // IER clears the given bits from IMR; bit 10 lies outside 0x2FF and is ignored, so IMR stays
  // within the source bits.
  rig.Set(kIer, kIsrComp | kIsrNack | 0x400); // bit 10 is no source
  EXPECT_EQ(rig.Get(kImr), 0x2FFu & ~(kIsrComp | kIsrNack));
  // IDR sets bits back in IMR; here NACK is masked again and COMP stays enabled.
  rig.Set(kIdr, kIsrNack);
  EXPECT_EQ(rig.Get(kImr), 0x2FFu & ~kIsrComp);
  // Disabling every source restores the power-on mask.
  rig.Set(kIdr, 0x2FF);
  EXPECT_EQ(rig.Get(kImr), 0x2FFu);
}

TEST(I2cRegisters, FifoClearEmptiesBothFifosAndClearsItselfSoon) {
  I2cRig rig;
  // RW and HOLD make the 9 written to TRANS_SIZE a receive count, and the three queued bytes sit
  // in the transmit FIFO; the clear must empty both.
  rig.Master(0, 0, kCrRw | kCrHold);
  rig.Set(kTransSize, 9);
  rig.Queue({1, 2, 3});
  // CLR_FIFO clears itself: it reads 1 at once and returns to 0 only after the clear has taken
  // some time.
  rig.Set(kCr, rig.Get(kCr) | kCrClrFifo);
  EXPECT_NE(rig.Get(kCr) & kCrClrFifo, 0u) << "reads 1 while the clear runs";
  rig.At(rig.Now() + 100);
  uint32_t cr = rig.Get(kCr);
  EXPECT_EQ(cr & kCrClrFifo, 0u);
  // Master(0, 0) puts no divider bits in CR, so CR must equal exactly the mode bits that were set
  // before the clear.
  EXPECT_EQ(cr, kCrMs | kCrNea | kCrAcken | kCrRw | kCrHold) << "other bits kept";
  // The receive count is dropped along with the bytes.
  EXPECT_EQ(rig.Get(kTransSize), 0u);
  EXPECT_TRUE(rig.controller.FifosEmpty());
  EXPECT_EQ(rig.Get(kSr) & kSrTxdv, 0u);
}

// In transmit mode TRANS_SIZE reads the number of queued bytes, while a written value is stored
// and shows only in receive mode.
TEST(I2cRegisters, TransSizeInTransmitModeCountsQueuedBytes) {
  I2cRig rig;
  rig.Master(0, 0);
  rig.Queue({1, 2, 3});
  EXPECT_EQ(rig.Get(kTransSize), 3u);
  rig.Set(kTransSize, 10); // sets the register, creates no data
  EXPECT_EQ(rig.Get(kTransSize), 3u);
  // Switching to receive makes the stored 10 visible, since nothing has been sent.
  rig.Set(kCr, rig.Get(kCr) | kCrRw);
  EXPECT_EQ(rig.Get(kTransSize), 10u);
}

// Each misuse is a `model` event naming the register, and the hardware's own
// reaction (status bits, lost data) still happens.
TEST(I2cRegisters, MisuseIsReported) {
  struct Case {
    const char *name;
    std::function<void(I2cRig &)> act;
    const char *report;
  };
  const Case cases[] = {
      {"DATA write with the transmit FIFO full",
       [](I2cRig &rig) {
         rig.Queue(std::vector<uint8_t>(17, 0));
         EXPECT_EQ(rig.Get(kTransSize), 16u);
         EXPECT_NE(rig.Get(kIsr) & kIsrTxOvf, 0u);
       },
       "DATA write (0x00) with 16 bytes queued"},
      {"DATA read of an empty receive FIFO",
       [](I2cRig &rig) {
         EXPECT_EQ(rig.Get(kData), 0u);
         EXPECT_NE(rig.Get(kIsr) & kIsrRxUnf, 0u);
       },
       "DATA read with the receive FIFO empty"},
      {"ADDR write while bytes move",
       [](I2cRig &rig) {
         rig.Master(0, 0);
         rig.Queue({0, 1, 2});
         rig.Set(kAddr, I2cRig::kMemoryAddress);
         // HOLD is clear here, and the second ADDR write comes 2000 ns after the first, while the
         // transfer is still running.
         rig.At(rig.Now() + 2000);
         rig.Set(kAddr, I2cRig::kMemoryAddress);
       },
       "ADDR write (0x050) while a transfer is running and the bus is not held"},
      {"dividers changed while the bus is active",
       [](I2cRig &rig) {
         rig.Master(0, 0, kCrHold);
         rig.Set(kAddr, I2cRig::kMemoryAddress);
         rig.At(rig.Now() + 5000); // held after the address
         // OR-ing 5 into bit 8 turns DIV_B from 0 to 5 during the hold.
         rig.Set(kCr, rig.Get(kCr) | (5u << 8));
       },
       "CR dividers changed"},
      {"CR.RW changed while a transfer runs",
       [](I2cRig &rig) {
         rig.Master(0, 0);
         rig.Queue({0, 1});
         rig.Set(kAddr, I2cRig::kMemoryAddress);
         rig.Set(kCr, rig.Get(kCr) | kCrRw);
       },
       "CR.RW changed while a transfer is running"},
      {"SR written", [](I2cRig &rig) { rig.Set(kSr, 0x100); }, "of read-only SR"},
      {"IMR written", [](I2cRig &rig) { rig.Set(kImr, 0); }, "of read-only IMR"},
      {"IDR read", [](I2cRig &rig) { rig.Get(kIdr); }, "read of write-only IDR"},
      {"byte-wide access", [](I2cRig &rig) { rig.controller.Read(kIsr, 8); }, "8-bit read of ISR"},
      {"offset without a register", [](I2cRig &rig) { rig.Set(0x30, 1); },
       "offset 0x030, where there is no register"},
      {"register of the IP the model lacks", [](I2cRig &rig) { rig.Get(kSlvPause); },
       "read of SLV_PAUSE (0x018): not modelled"},
  };
  // Each case gets a fresh rig so that reports and status from one case cannot satisfy another.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    I2cRig rig;
    c.act(rig);
    EXPECT_TRUE(rig.Reported(c.report)) << "reports: " << ::testing::PrintToString(rig.Reports());
  }
}

} // namespace
} // namespace vb
