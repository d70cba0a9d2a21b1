// SPDX-License-Identifier: BSD-2-Clause-Patent
// Misuse of the controller: each is a `model` event naming the register, and
// the hardware's own reaction still happens. What the controller does when
// used as documented is the behaviour table's (BehaviourTable.cpp).
#include "I2cRig.h"

#include <functional>
#include <gtest/gtest.h>

namespace vb {
namespace {

// Each case runs on a fresh rig; its act both provokes the misuse and checks the hardware's own
// reaction, and its report is a fragment looked for in any `model` event's text, not the whole
// text.
TEST(I2cMisuse, IsReported) {
  struct Case {
    const char *name;
    std::function<void(I2cRig &)> act;
    const char *report;
  };
  const Case cases[] = {
      {"DATA write with the transmit FIFO full",
       [](I2cRig &rig) {
         // The FIFO holds 16 bytes, so only the 17th write is the misuse; with CR still zero the
         // controller is in transmit mode, where TRANS_SIZE reads the queued count, so it stays at
         // 16.
         rig.Queue(std::vector<uint8_t>(17, 0));
         EXPECT_EQ(rig.Get(kTransSize), 16u);
         EXPECT_NE(rig.Get(kIsr) & kIsrTxOvf, 0u);
       },
       "DATA write (0x00) with 16 bytes queued"},
      {"DATA read of an empty receive FIFO",
       [](I2cRig &rig) {
         // An empty receive FIFO reads as zero and sets the sticky RX_UNF bit as well as being
         // reported.
         EXPECT_EQ(rig.Get(kData), 0u);
         EXPECT_NE(rig.Get(kIsr) & kIsrRxUnf, 0u);
       },
       "DATA read with the receive FIFO empty"},
      {"ADDR write while bytes move",
       [](I2cRig &rig) {
         rig.Rated();
         rig.Queue({0, 1, 2});
         rig.Set(kAddr, I2cRig::kMemoryAddress);
         // The start with its address takes ten periods, so 12 periods in the first queued byte is
         // on the wire when the second ADDR write arrives.
         rig.At(rig.Now() + 12 * I2cRig::kP);
         rig.Set(kAddr, I2cRig::kMemoryAddress);
       },
       "ADDR write (0x050) while a message is on the wire"},
      {"dividers changed while the bus is active",
       [](I2cRig &rig) {
         rig.Master(0, 0, kCrHold);
         rig.Set(kAddr, I2cRig::kMemoryAddress);
         // With HOLD set and nothing queued, the controller holds the bus once the address is
         // sent; 5000 ns is well past those ten periods, so the bus is still active when DIV_B
         // becomes 5.
         rig.At(rig.Now() + 5000); // held after the address
         rig.Set(kCr, rig.Get(kCr) | (5u << 8));
       },
       "CR dividers changed"},
      {"CR.RW changed while a transfer runs",
       [](I2cRig &rig) {
         rig.Master(0, 0);
         rig.Queue({0, 1});
         rig.Set(kAddr, I2cRig::kMemoryAddress);
         // RW is set right after the ADDR write, with no time allowed to pass, so the transfer is
         // still running.
         rig.Set(kCr, rig.Get(kCr) | kCrRw);
       },
       "CR.RW changed while a transfer is running"},
      {"IMR written", [](I2cRig &rig) { rig.Set(kImr, 0); }, "of read-only IMR"},
      {"IDR read", [](I2cRig &rig) { rig.Get(kIdr); }, "read of write-only IDR"},
      {"byte-wide access", [](I2cRig &rig) { rig.controller.Read(kIsr, 8); }, "8-bit read of ISR"},
      {"offset without a register", [](I2cRig &rig) { rig.Set(0x30, 1); },
       "offset 0x030, where there is no register"},
      {"register of the IP the model lacks", [](I2cRig &rig) { rig.Get(kSlvPause); },
       "read of SLV_PAUSE (0x018): not modelled"},
  };
  // SCOPED_TRACE names the failing case, and the failure message prints every report so a reworded
  // report can be found.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    I2cRig rig;
    c.act(rig);
    EXPECT_TRUE(rig.Reported(c.report)) << "reports: " << ::testing::PrintToString(rig.Reports());
  }
}

} // namespace
} // namespace vb
