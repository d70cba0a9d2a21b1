// SPDX-License-Identifier: BSD-2-Clause-Patent
// The console UART: set-up check and reprogramming order, polled writes.
#include "RegisterFile.h"

#include "Core/Machine.h"

#include <HostSeam.h>
#include <Library/SerialPortLib.h>

#include <gtest/gtest.h>

namespace vb {
namespace {

constexpr uint64_t kUartBase = 0x040E0000;
constexpr uint64_t DR = 0x000, ECR = 0x004, FR = 0x018, IBRD = 0x024, FBRD = 0x028, LCR_H = 0x02C,
                   CR = 0x030;
constexpr uint32_t TXFF = 0x20, TXFE = 0x80;

class SerialPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    machine.Map(kUartBase, 0x1000, &uart);
    EcHostSeamBind(&machine.Seam());
  }
  // Left set up by earlier firmware: enabled, 8N1 with FIFOs, divisor 54.25.
  void PresetConfigured() {
    uart.values = {{CR, 0x301}, {LCR_H, 0x70}, {IBRD, 0x36}, {FBRD, 0x10}, {FR, TXFE}};
  }

  Machine machine;
  RegisterFile uart;
};

TEST_F(SerialPortTest, AlreadyConfiguredIsLeftUntouched) {
  PresetConfigured();
  SerialPortInitialize();
  // The four checks in order and nothing else: no wait on FR, no write.
  std::vector<Access> expected = {
      {'r', 32, CR, 0x301}, {'r', 32, LCR_H, 0x70}, {'r', 32, IBRD, 0x36}, {'r', 32, FBRD, 0x10}};
  EXPECT_EQ(uart.accesses, expected);
}

TEST_F(SerialPortTest, FirstMismatchStopsTheCheckAndReprograms) {
  struct Case {
    const char *what;
    uint64_t reg;
    uint32_t value;
    size_t mismatchAt; // 1-based place of the failing check; 0: all four pass
  };
  const Case cases[] = {
      {"power-on control (UARTEN clear)", CR, 0x300, 1},
      {"enabled without TXE and RXE", CR, 0x001, 0}, // only UARTEN is tested
      {"seven data bits", LCR_H, 0x50, 2},
      {"other integer divisor", IBRD, 0x1A, 3},
      {"other fractional divisor", FBRD, 0x1B, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uart = RegisterFile{};
    PresetConfigured();
    uart.values[c.reg] = c.value;
    // The FIFO still holds bytes for two polls: nothing may be written before it drains.
    uart.scripted[FR] = {0, 0};
    SerialPortInitialize();

    if (c.mismatchAt == 0) {
      EXPECT_TRUE(uart.Writes().empty());
      continue;
    }
    const uint64_t checks[] = {CR, LCR_H, IBRD, FBRD};
    std::vector<Access> expected;
    for (size_t i = 0; i < c.mismatchAt; i++) {
      expected.push_back({'r', 32, checks[i], uart.accesses[i].value});
    }
    expected.push_back({'r', 32, FR, 0});
    expected.push_back({'r', 32, FR, 0});
    expected.push_back({'r', 32, FR, TXFE});
    for (auto [reg, value] : std::initializer_list<std::pair<uint64_t, uint32_t>>{
             {CR, 0}, {IBRD, 0x36}, {FBRD, 0x10}, {LCR_H, 0x70}, {ECR, 0}, {CR, 0x301}}) {
      expected.push_back({'w', 32, reg, value});
    }
    EXPECT_EQ(uart.accesses, expected);
  }
}

TEST_F(SerialPortTest, WriteWaitsForRoomBeforeEachByte) {
  uart.scripted[FR] = {TXFF, TXFF, 0, TXFF, 0};
  UINT8 bytes[] = {'O', 'K'};
  EXPECT_EQ(SerialPortWrite(bytes, 2), 2u);
  std::vector<Access> expected = {{'r', 32, FR, TXFF}, {'r', 32, FR, TXFF}, {'r', 32, FR, 0},
                                  {'w', 8, DR, 'O'},   {'r', 32, FR, TXFF}, {'r', 32, FR, 0},
                                  {'w', 8, DR, 'K'}};
  EXPECT_EQ(uart.accesses, expected);
}

TEST_F(SerialPortTest, ZeroBytesTouchNoRegister) {
  UINT8 byte = 'x';
  EXPECT_EQ(SerialPortWrite(&byte, 0), 0u);
  EXPECT_TRUE(uart.accesses.empty());
}

} // namespace
} // namespace vb
