// SPDX-License-Identifier: BSD-2-Clause-Patent
// The UART model against its documented behaviour, driven register by register.
#include "Core/Halt.h"
#include "Devices/Pl011.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

constexpr uint32_t kTxff = 1u << 5;
constexpr uint32_t kTxfe = 1u << 7;
constexpr uint32_t kBusy = 1u << 3;
// 10 bits at 100 MHz / (16 x 54.25).
constexpr Nanos kCharacterTime = 86800;

class Pl011Test : public ::testing::Test {
protected:
  Machine machine;

  void Send(Pl011 &uart, const std::string &text) {
    for (char c : text) {
      uart.Write(0x000, 8, static_cast<uint8_t>(c));
    }
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const auto &event : machine.trace().OfKind("console")) {
      lines.push_back(event["text"]);
    }
    return lines;
  }
};

TEST_F(Pl011Test, BytesLeaveOneCharacterTimeEachAndFormLines) {
  Pl011 uart(machine, UartConfig::Configured());
  Send(uart, "ok\r\nnext");
  EXPECT_EQ(uart.Read(0x018, 32) & (kTxfe | kBusy), kBusy);
  machine.AdvanceTo(machine.clock().Now() + 4 * kCharacterTime - 1);
  uart.Sync();
  EXPECT_EQ(uart.Console(), "ok\r");
  EXPECT_TRUE(Lines().empty());
  machine.AdvanceTo(machine.clock().Now() + 1);
  uart.Sync();
  EXPECT_EQ(Lines(), std::vector<std::string>{"ok\r\n"});
  uart.EndRun(); // the rest leaves the wire; the unfinished line is shown as it stands
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ok\r\n", "next"}));
  EXPECT_EQ(machine.clock().Now(), 8 * kCharacterTime);
  EXPECT_EQ(uart.Read(0x018, 32) & (kTxfe | kBusy | kTxff), kTxfe);
}

TEST_F(Pl011Test, PollingForAnEmptyFifoSeesItAtTheFirstReadAfterItEmpties) {
  Pl011 uart(machine, UartConfig::Configured());
  machine.Map(kPl011Base, kPl011Size, &uart);
  for (int i = 0; i < 32; i++) {
    machine.Write(kPl011Base, 8, 'a');
  }
  int polls = 0;
  while ((machine.Read(kPl011Base + 0x018, 32) & kTxfe) == 0) {
    polls++;
  }
  // The first byte went on the wire with its write; the FIFO shows empty when
  // the last one follows it, 31 character times later.
  const Nanos emptyAt = kMmioAccessCost + 31 * kCharacterTime;
  EXPECT_GE(machine.clock().Now(), emptyAt);
  EXPECT_LE(machine.clock().Now(), emptyAt + kMmioAccessCost);
  EXPECT_LT(polls, 200); // the processor idles from one character to the next
}

TEST_F(Pl011Test, FifoDepthFollowsFen) {
  struct Case {
    uint32_t lcrH;
    unsigned depth;
  };
  for (Case c : {Case{0x70, 32}, Case{0x60, 1}}) {
    SCOPED_TRACE(c.depth);
    Machine local;
    // Enabled but not transmitting: nothing leaves, so the FIFO fills.
    Pl011 uart(local, UartConfig{0x0201, c.lcrH, 0x36, 0x10});
    for (unsigned i = 0; i < c.depth; i++) {
      EXPECT_EQ(uart.Read(0x018, 32) & kTxff, 0u) << i;
      uart.Write(0x000, 8, 'a');
    }
    EXPECT_EQ(uart.Read(0x018, 32) & (kTxff | kTxfe), kTxff);
    EXPECT_TRUE(local.trace().OfKind("model").empty());
    uart.Write(0x000, 8, 'b'); // lost
    ASSERT_EQ(local.trace().OfKind("model").size(), 1u);
    local.AdvanceTo(local.clock().Now() + kSecond);
    uart.EndRun();
    EXPECT_EQ(uart.Console(), "");
  }
}

TEST_F(Pl011Test, ADisabledUartNeverDrainsAndAWaitingWriterHitsTheWatchdog) {
  Pl011 uart(machine, UartConfig{}); // power-on: UARTEN clear, no FIFO
  machine.Map(kPl011Base, kPl011Size, &uart);
  machine.ArmWatchdog(kSecond);
  machine.Write(kPl011Base, 8, 'x');
  EXPECT_THROW(
      for (;;) {
        if ((machine.Read(kPl011Base + 0x018, 32) & kTxff) == 0) {
          break;
        }
      },
      Halted);
  auto halted = machine.trace().OfKind("halted");
  ASSERT_EQ(halted.size(), 1u);
  EXPECT_NE(halted[0]["reason"].get<std::string>().find("watchdog"), std::string::npos);
  EXPECT_EQ(uart.Console(), "");
}

TEST_F(Pl011Test, MisuseIsReported) {
  struct Case {
    const char *what;
    bool write;
    uint64_t offset;
    unsigned width;
  };
  const Case cases[] = {
      {"divisor written while enabled", true, 0x024, 32},
      {"line control written while enabled", true, 0x02C, 32},
      {"FR is read-only", true, 0x018, 32},
      {"register the model lacks", true, 0x038, 32},
      {"byte write of CR", true, 0x030, 8},
      {"DR read with nothing received", false, 0x000, 32},
      {"read of a register the model lacks", false, 0xFE0, 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Machine local;
    Pl011 uart(local, UartConfig::Configured());
    if (c.write) {
      uart.Write(c.offset, c.width, 0);
    } else {
      uart.Read(c.offset, c.width);
    }
    auto reports = local.trace().OfKind("model");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["device"], "pl011");
  }
  // The documented set-up order, on a disabled UART, is no misuse.
  Pl011 uart(machine, UartConfig{});
  for (auto [offset, value] : {std::pair<uint64_t, uint32_t>{0x030, 0},
                               {0x024, 0x36},
                               {0x028, 0x10},
                               {0x02C, 0x70},
                               {0x004, 0},
                               {0x030, 0x301}}) {
    uart.Write(offset, 32, value);
  }
  EXPECT_TRUE(machine.trace().OfKind("model").empty());
}

} // namespace
} // namespace vb
