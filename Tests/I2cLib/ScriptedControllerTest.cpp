// SPDX-License-Identifier: BSD-2-Clause-Patent
// Controller behaviour that a correct controller never shows and the model
// therefore cannot be driven to: no event at all, completion on exactly the
// last poll, a transmit overflow, a receive that stops without a word, data
// offered past the count. A scripted register block stands in for it.
#include "EngineFixture.h"

#include "Core/Device.h"

#include <functional>

namespace vb {
namespace {

constexpr uint64_t kScriptedBase = 0x05000000;

class ScriptedController : public MmioDevice {
public:
  std::string Name() const override { return "scripted-i2c"; }

  uint32_t Read(uint64_t offset, unsigned) override {
    switch (offset) {
    case kCr:
      return cr;
    case kSr:
      return sr;
    case kIsrReg:
      return isr(++pollsSinceTransSize);
    case 0x0C:
      return nextData++;
    case kTransSize:
      return transSize;
    default:
      return 0;
    }
  }

  void Write(uint64_t offset, unsigned, uint32_t value) override {
    if (offset == kCr) {
      cr = clrFifoStuck ? value : value & ~0x40u; // the flush finishes at once
    } else if (offset == kTransSize) {
      transSize = value;
      pollsSinceTransSize = 0;
    } else if (offset == kIdr) {
      cleared = true;
    }
  }

  std::function<uint32_t(uint64_t poll)> isr = [](uint64_t) { return 0u; };
  uint32_t cr = 0x160E;
  uint32_t sr = 0;
  uint32_t transSize = 0;
  uint8_t nextData = 0x61;
  uint64_t pollsSinceTransSize = 0;
  bool cleared = false;
  bool clrFifoStuck = false;
};

struct ScriptCase {
  std::string name;
  std::function<void(ScriptedController &)> arrange;
  bool read; // a single read of 4 bytes, else a single write of 1 byte
  std::vector<std::string> lines;
  EFI_STATUS status;
  bool cleared;
};

class ScriptedEngine : public EngineFixture, public testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptedEngine, ReportsAsTheFailureTableSays) {
  const ScriptCase &c = GetParam();
  // The bounded waits poll millions of times; the device counts what matters.
  board.trace().EnableMmio(false);
  ScriptedController device;
  c.arrange(device);
  board.machine().Map(kScriptedBase, 0x1000, &device);
  context.MmioBase = kScriptedBase;
  uint8_t buffer[4] = {};
  Packet packet;
  if (c.read) {
    packet.Read(buffer, sizeof(buffer));
  } else {
    packet.Write({0x11});
  }

  EXPECT_EQ(Run(packet), c.status);
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(device.cleared, c.cleared);
  EXPECT_EQ(device.cr & 0x10u, 0u) << "CR.HOLD left set";
}

constexpr uint32_t kComp = 0x1, kData = 0x2, kTxOvf = 0x40;
constexpr uint32_t kRxdv = 1u << 5;

INSTANTIATE_TEST_SUITE_P(
    Rows, ScriptedEngine,
    testing::Values(ScriptCase{"WriteNoEvent",
                               [](ScriptedController &) {},
                               false,
                               {"I2C[6] software time-out (ISR=0x00000000) during write!\r\n",
                                "I2C[6] Failed to process I2C message, status Time out\r\n"},
                               EFI_TIMEOUT,
                               false},
                    // The count is tested before the value: the 50,000th poll is too late.
                    ScriptCase{"CompletionOnLastPoll",
                               [](ScriptedController &d) {
                                 d.isr = [](uint64_t poll) {
                                   return poll == 50000 ? kComp | kData : 0u;
                                 };
                               },
                               false,
                               {"I2C[6] software time-out (ISR=0x00000001) during write!\r\n",
                                "I2C[6] Failed to process I2C message, status Time out\r\n"},
                               EFI_TIMEOUT,
                               false},
                    ScriptCase{"CompletionOnPollBeforeLast",
                               [](ScriptedController &d) {
                                 d.isr = [](uint64_t poll) { return poll == 49999 ? kComp : 0u; };
                               },
                               false,
                               {},
                               EFI_SUCCESS,
                               false},
                    ScriptCase{"TxOverflow",
                               [](ScriptedController &d) {
                                 d.isr = [](uint64_t poll) {
                                   return poll == 1 ? kTxOvf | kComp | kData : 0u;
                                 };
                               },
                               false,
                               {"I2C[6] unexpected interrupt (ISR=0x00000041) during write!\r\n",
                                "I2C[6] TX Overflow\r\n"},
                               EFI_DEVICE_ERROR,
                               true},
                    // Nothing arrives and nothing is reported: bounded by time, not by ISR.TO.
                    ScriptCase{"ReadStalls",
                               [](ScriptedController &) {},
                               true,
                               {"I2C[6] software time-out (ISR=0x00000000) during read!\r\n",
                                "I2C[6] Failed to process I2C message, status Time out\r\n"},
                               EFI_TIMEOUT,
                               false},
                    // Reported once; the clean-up's own flush gives up as well, silently.
                    ScriptCase{"FifoClearNeverFinishes",
                               [](ScriptedController &d) { d.clrFifoStuck = true; },
                               false,
                               {"I2C[6] software time-out during FIFO clear!\r\n"},
                               EFI_TIMEOUT,
                               false},
                    ScriptCase{"ReadRollover",
                               [](ScriptedController &d) { d.sr = kRxdv; },
                               true,
                               {"I2C[6] transfer size rollover during read!\r\n"},
                               EFI_DEVICE_ERROR,
                               true}),
    [](const auto &info) { return info.param.name; });

TEST_F(EngineFixture, RolloverKeepsTheBytesAlreadyStored) {
  ScriptedController device;
  device.sr = kRxdv;
  board.machine().Map(kScriptedBase, 0x1000, &device);
  context.MmioBase = kScriptedBase;
  uint8_t buffer[5] = {0, 0, 0, 0, 0xEE};
  Packet packet;
  packet.Read(buffer, 4);
  EXPECT_EQ(Run(packet), EFI_DEVICE_ERROR);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5),
            (std::vector<uint8_t>{0x61, 0x62, 0x63, 0x64, 0xEE}));
  EXPECT_EQ(context.PendingError, 0u);
}

} // namespace
} // namespace vb
