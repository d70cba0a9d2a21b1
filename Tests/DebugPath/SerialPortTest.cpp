// SPDX-License-Identifier: BSD-2-Clause-Patent
// The console UART: set-up check and reprogramming order, polled writes and
// reads, the control bits and the line settings.
#include "RegisterFile.h"

#include "Core/Machine.h"
#include "Devices/Pl011.h"

#include <HostSeam.h>
#include <Library/SerialPortLib.h>

#include <gtest/gtest.h>

namespace vb {
namespace {

constexpr uint64_t kUartBase = 0x040E0000;
constexpr uint64_t DR = 0x000, ECR = 0x004, FR = 0x018, IBRD = 0x024, FBRD = 0x028, LCR_H = 0x02C,
                   CR = 0x030;
constexpr uint32_t CTS = 0x01, DSR = 0x02, DCD = 0x04, BUSY = 0x08, RXFE = 0x10, TXFF = 0x20,
                   TXFE = 0x80, RI = 0x100;
constexpr uint32_t LBE = 0x80, DTR = 0x400, RTS = 0x800, RTSEN = 0x4000, CTSEN = 0x8000;

// The writes that set a line up: disabled, divisor, line control, receive
// errors cleared, enabled with `control`.
std::vector<Access> LineWrites(uint32_t ibrd, uint32_t fbrd, uint32_t lcrH, uint32_t control) {
  return {{'w', 32, CR, 0},       {'w', 32, IBRD, ibrd}, {'w', 32, FBRD, fbrd},
          {'w', 32, LCR_H, lcrH}, {'w', 32, ECR, 0},     {'w', 32, CR, control}};
}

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
    for (const Access &write : LineWrites(0x36, 0x10, 0x70, 0x301)) {
      expected.push_back(write);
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

TEST_F(SerialPortTest, ReadWaitsForEachByteAndPollSaysWhetherOneIsThere) {
  uart.values[FR] = RXFE;
  EXPECT_FALSE(SerialPortPoll());
  uart.values[FR] = 0;
  EXPECT_TRUE(SerialPortPoll());

  uart = RegisterFile{};
  uart.scripted[FR] = {RXFE, RXFE, 0, 0};
  // A byte with its framing error flag (bit 8) is still the byte.
  uart.scripted[DR] = {0x100 | 'O', 'K'};
  UINT8 bytes[2] = {};
  EXPECT_EQ(SerialPortRead(bytes, 2), 2u);
  EXPECT_EQ(bytes[0], 'O');
  EXPECT_EQ(bytes[1], 'K');
  std::vector<Access> expected = {{'r', 32, FR, RXFE}, {'r', 32, FR, RXFE},
                                  {'r', 32, FR, 0},    {'r', 32, DR, 0x100 | 'O'},
                                  {'r', 32, FR, 0},    {'r', 32, DR, 'K'}};
  EXPECT_EQ(uart.accesses, expected);

  uart = RegisterFile{};
  EXPECT_EQ(SerialPortRead(bytes, 0), 0u);
  EXPECT_EQ(SerialPortRead(nullptr, 2), 0u);
  EXPECT_TRUE(uart.accesses.empty());
}

// Each settable bit has its UARTCR bits; the UART's enables and every other
// bit of UARTCR stay as they are.
TEST_F(SerialPortTest, SetControlSetsTheModemAndLoopbackBitsOnly) {
  struct Case {
    const char *what;
    uint32_t control;
    uint32_t before;
    uint32_t after;
  };
  const Case cases[] = {
      {"DTR and RTS", EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND, 0x301,
       0x301 | DTR | RTS},
      {"hardware loopback", EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE, 0x301, 0x301 | LBE},
      {"flow control, both ways", EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE, 0x301,
       0x301 | RTSEN | CTSEN},
      {"none: each one cleared", 0, 0x301 | DTR | RTS | LBE | RTSEN | CTSEN, 0x301},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uart = RegisterFile{};
    uart.values[CR] = c.before;
    EXPECT_EQ(SerialPortSetControl(c.control), RETURN_SUCCESS);
    EXPECT_EQ(uart.Writes(), (std::vector<Access>{{'w', 32, CR, c.after}}));
  }

  // Software loopback, or a bit that only reports: nothing changes.
  for (uint32_t control : {EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE,
                           EFI_SERIAL_REQUEST_TO_SEND | EFI_SERIAL_CLEAR_TO_SEND}) {
    uart = RegisterFile{};
    EXPECT_EQ(SerialPortSetControl(control), RETURN_UNSUPPORTED);
    EXPECT_TRUE(uart.accesses.empty());
  }
}

TEST_F(SerialPortTest, GetControlReportsTheSettableBitsTheModemAndTheFifos) {
  UINT32 control = 0;
  uart.values = {{CR, 0x301 | DTR | CTSEN}, {FR, CTS | DCD | RXFE}};
  EXPECT_EQ(SerialPortGetControl(&control), RETURN_SUCCESS);
  EXPECT_EQ(control, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE |
                         EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_CARRIER_DETECT |
                         EFI_SERIAL_INPUT_BUFFER_EMPTY);

  uart.values = {{CR, 0x301 | RTS | LBE}, {FR, DSR | RI | TXFE | BUSY}};
  EXPECT_EQ(SerialPortGetControl(&control), RETURN_SUCCESS);
  EXPECT_EQ(control, EFI_SERIAL_REQUEST_TO_SEND | EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE |
                         EFI_SERIAL_DATA_SET_READY | EFI_SERIAL_RING_INDICATE |
                         EFI_SERIAL_OUTPUT_BUFFER_EMPTY);

  EXPECT_EQ(SerialPortGetControl(nullptr), RETURN_INVALID_PARAMETER);
}

// The line asked of SerialPortSetAttributes, in the order of its parameters.
struct Line {
  UINT64 baudRate;
  UINT32 fifoDepth;
  EFI_PARITY_TYPE parity;
  UINT8 dataBits;
  EFI_STOP_BITS_TYPE stopBits;
  bool operator==(const Line &) const = default;
};

RETURN_STATUS SetAttributes(Line &line, UINT32 &timeout) {
  return SerialPortSetAttributes(&line.baudRate, &line.fifoDepth, &timeout, &line.parity,
                                 &line.dataBits, &line.stopBits);
}

// Divisors for the board's 100 MHz UARTCLK: UARTCLK / (16 x baud), in 64ths.
TEST_F(SerialPortTest, SetAttributesProgramsTheDivisorAndLineControl) {
  struct Case {
    const char *what;
    Line asked;
    Line set;
    uint32_t ibrd, fbrd, lcrH;
  };
  // clang-format off
  const Case cases[] = {
      {"all defaults: the start-up line", {0, 0, DefaultParity, 0, DefaultStopBits},
       {115207, 32, NoParity, 8, OneStopBit}, 0x36, 0x10, 0x70},
      {"9600 7E2, no FIFO", {9600, 1, EvenParity, 7, TwoStopBits},
       {9600, 1, EvenParity, 7, TwoStopBits}, 651, 3, 0x4E},
      {"odd parity, 6 bits", {115200, 32, OddParity, 6, OneStopBit},
       {115207, 32, OddParity, 6, OneStopBit}, 0x36, 0x10, 0x32},
      {"mark parity, 5 bits", {57600, 0, MarkParity, 5, DefaultStopBits},
       {57604, 32, MarkParity, 5, OneStopBit}, 108, 32, 0x92},
      {"space parity", {3000000, 32, SpaceParity, 8, OneStopBit},
       {3007519, 32, SpaceParity, 8, OneStopBit}, 2, 5, 0xF6},
      {"fastest: divisor 1", {6250000, 32, NoParity, 8, OneStopBit},
       {6250000, 32, NoParity, 8, OneStopBit}, 1, 0, 0x70},
      {"slowest: 96 baud", {96, 32, NoParity, 8, OneStopBit},
       {96, 32, NoParity, 8, OneStopBit}, 65104, 11, 0x70},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uart = RegisterFile{};
    uart.values = {{CR, 0x300}, {FR, TXFE}};
    Line line = c.asked;
    UINT32 timeout = 1000;
    EXPECT_EQ(SetAttributes(line, timeout), RETURN_SUCCESS);
    EXPECT_EQ(line, c.set);
    EXPECT_EQ(timeout, 1000u); // the UART has no time-out to set
    EXPECT_EQ(uart.Writes(), LineWrites(c.ibrd, c.fbrd, c.lcrH, 0x301));
  }
}

TEST_F(SerialPortTest, SetAttributesRefusesWhatTheUartCannotDoAndChangesNothing) {
  struct Case {
    const char *what;
    Line asked;
  };
  const Case cases[] = {
      {"faster than UARTCLK / 16", {6250001, 32, NoParity, 8, OneStopBit}},
      {"divisor above 65535", {95, 32, NoParity, 8, OneStopBit}},
      {"a FIFO of 16", {9600, 16, NoParity, 8, OneStopBit}},
      {"parity out of range", {9600, 32, static_cast<EFI_PARITY_TYPE>(6), 8, OneStopBit}},
      {"4 data bits", {9600, 32, NoParity, 4, OneStopBit}},
      {"9 data bits", {9600, 32, NoParity, 9, OneStopBit}},
      {"one and a half stop bits", {9600, 32, NoParity, 8, OneFiveStopBits}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uart = RegisterFile{};
    Line line = c.asked;
    UINT32 timeout = 0;
    EXPECT_EQ(SetAttributes(line, timeout), RETURN_INVALID_PARAMETER);
    EXPECT_EQ(line, c.asked);
    EXPECT_TRUE(uart.accesses.empty());
  }
  Line line{};
  EXPECT_EQ(SerialPortSetAttributes(&line.baudRate, &line.fifoDepth, nullptr, &line.parity,
                                    &line.dataBits, &line.stopBits),
            RETURN_INVALID_PARAMETER);
}

// A sending UART is reprogrammed only once its last byte has left the wire,
// and keeps its modem and flow control bits; one already set so is not
// touched; one that cannot send is not waited for.
TEST_F(SerialPortTest, SetAttributesWaitsForTheWireAndKeepsTheControlBits) {
  Line line{9600, 32, NoParity, 8, OneStopBit};
  UINT32 timeout = 0;
  uart.values = {{CR, 0x301 | DTR | CTSEN}, {LCR_H, 0x70}, {IBRD, 0x36}, {FBRD, 0x10}};
  uart.scripted[FR] = {BUSY, TXFE | BUSY, TXFE};
  EXPECT_EQ(SetAttributes(line, timeout), RETURN_SUCCESS);
  std::vector<Access> expected = {{'r', 32, CR, 0x301 | DTR | CTSEN},
                                  {'r', 32, LCR_H, 0x70},
                                  {'r', 32, IBRD, 0x36},
                                  {'r', 32, CR, 0x301 | DTR | CTSEN},
                                  {'r', 32, FR, BUSY},
                                  {'r', 32, FR, TXFE | BUSY},
                                  {'r', 32, FR, TXFE}};
  for (const Access &write : LineWrites(651, 3, 0x70, 0x301 | DTR | CTSEN)) {
    expected.push_back(write);
  }
  EXPECT_EQ(uart.accesses, expected);

  uart.accesses.clear();
  EXPECT_EQ(SetAttributes(line, timeout), RETURN_SUCCESS);
  EXPECT_TRUE(uart.Writes().empty());

  uart = RegisterFile{};
  uart.values = {{CR, 0x300 | RTS}, {FR, BUSY}};
  EXPECT_EQ(SetAttributes(line, timeout), RETURN_SUCCESS);
  for (const Access &access : uart.accesses) {
    EXPECT_NE(access.offset, FR);
  }
  EXPECT_EQ(uart.Writes().back(), (Access{'w', 32, CR, 0x301 | RTS}));
}

// On the board's UART model: text sent before a change of line leaves whole,
// the divisor is never written while the UART is enabled, and nothing is
// received.
TEST(SerialPortOnTheBoard, LineChangeAfterTextKeepsTheText) {
  Machine machine;
  machine.trace().Retain(true);
  EcHostSeamBind(&machine.Seam());
  Pl011 model(machine, UartConfig{});
  machine.Map(kUartBase, kPl011Size, &model);

  SerialPortInitialize();
  UINT8 text[] = {'b', 'e', 'f', 'o', 'r', 'e', '\r', '\n'};
  SerialPortWrite(text, sizeof(text));
  Line line{9600, 1, EvenParity, 7, TwoStopBits};
  UINT32 timeout = 0;
  EXPECT_EQ(SetAttributes(line, timeout), RETURN_SUCCESS);
  EXPECT_FALSE(SerialPortPoll());
  model.EndRun();

  EXPECT_EQ(model.Console(), "before\r\n");
  EXPECT_EQ(model.Ibrd(), 651u);
  EXPECT_EQ(model.Fbrd(), 3u);
  EXPECT_EQ(model.LcrH(), 0x4Eu);
  EXPECT_EQ(model.Cr(), 0x301u);
  EXPECT_TRUE(machine.trace().OfKind("model").empty());
}

} // namespace
} // namespace vb
