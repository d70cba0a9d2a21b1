// SPDX-License-Identifier: BSD-2-Clause-Patent
// The debug path on the board's PL011 model: the UART set-up at start-up, and
// messages leaving the wire.
#include "BoardFixture.h"

#include "Core/Hex.h"
#include "Devices/Pl011.h"

#include <Library/DebugLib.h>

#include <string>
#include <utility>
#include <vector>

namespace vb {
namespace {

class ConsoleBootTest : public BoardFixture {
protected:
  // (address, value) of every UART register write in the `mmio` trace.
  std::vector<std::pair<std::string, std::string>> UartWrites() {
    std::vector<std::pair<std::string, std::string>> writes;
    for (const Event &event : Events("mmio")) {
      uint64_t address = std::stoull(event["addr"].get<std::string>(), nullptr, 16);
      if (event["op"] == "w" && address >= kPl011Base && address < kPl011Base + kPl011Size) {
        writes.emplace_back(event["addr"], event["value"]);
      }
    }
    return writes;
  }

  std::vector<Event> UartMisuse() {
    std::vector<Event> reports;
    for (const Event &event : Events("model")) {
      if (event["device"] == "pl011") {
        reports.push_back(event);
      }
    }
    return reports;
  }
};

TEST_F(ConsoleBootTest, PowerOnUartIsProgrammedInOrder) {
  options.mmioTrace = true;
  Boot();
  std::vector<std::pair<std::string, std::string>> expected = {
      {Hex(kPl011Base + 0x30), Hex(0, 8)},    {Hex(kPl011Base + 0x24), Hex(0x36, 8)},
      {Hex(kPl011Base + 0x28), Hex(0x10, 8)}, {Hex(kPl011Base + 0x2C), Hex(0x70, 8)},
      {Hex(kPl011Base + 0x04), Hex(0, 8)},    {Hex(kPl011Base + 0x30), Hex(0x301, 8)},
  };
  EXPECT_EQ(UartWrites(), expected);
  EXPECT_EQ(board().uart().Cr(), 0x301u);
  EXPECT_TRUE(UartMisuse().empty());
}

TEST_F(ConsoleBootTest, UartLeftSetUpIsNotWritten) {
  config.uart = UartConfig::Configured();
  options.mmioTrace = true;
  Boot();
  EXPECT_TRUE(UartWrites().empty());
}

TEST_F(ConsoleBootTest, MessagesLeaveTheWireAsCrLfLines) {
  Boot();
  BindLinkedDriver(board());
  // Longer than the 32-byte FIFO: the writer has to wait for room.
  DebugPrint(DEBUG_ERROR, "I2C[%d] %a\n%a: %r\n", 6, std::string(40, '.').c_str(), "EcCommand",
             EFI_TIMEOUT);
  board().uart().Settle();
  EXPECT_EQ(Console(), "I2C[6] " + std::string(40, '.') + "\r\nEcCommand: Time out\r\n");
  EXPECT_TRUE(UartMisuse().empty());
}

} // namespace
} // namespace vb
