// SPDX-License-Identifier: BSD-2-Clause-Patent
// The GPIO commands retry the whole exchange: up to 100 attempts, 10 ms
// apart, and one console line after the last failure.
#include "Board/Board.h"
#include "HexBytes.h"
#include "Core/Hex.h"
#include "Devices/EcAnswer.h"
#include "Devices/Pl011.h"

#include <gtest/gtest.h>

#include <Uefi.h>

#include <string>
#include <vector>

namespace vb {
namespace {

// A status answer with value 1, which every test here treats as a failed attempt.
const EcAnswer kRejected{EcAnswer::Kind::Status, {}, 1};

std::vector<std::string> GpioLines(Board &board) {
  // Ending the run flushes the UART, so the last console line is in the trace before it is read.
  board.uart().EndRun(); // the rest of the text leaves the wire
  std::vector<std::string> lines;
  for (const auto &event : board.trace().OfKind("console")) {
    std::string text = event["text"];
    // Both expected messages contain "Gpio", so this keeps exactly the lines these commands print.
    if (text.find("Gpio") != std::string::npos) {
      lines.push_back(text);
    }
  }
  return lines;
}

struct GpioCase {
  const char *name;
  uint32_t code;
  const char *input;
  const char *message;
};

const GpioCase kGpio[] = {
    {"Set", 0x0092, "0701", "Set Ec Gpio7 failed, Status:Device Error\r\n"},
    {"Get", 0x0093, "07", "GetGpio failed, Status:Device Error\r\n"},
};

class GpioRetry : public ::testing::TestWithParam<GpioCase> {};

TEST_P(GpioRetry, GivesUpAfterHundredAttemptsWithOneLine) {
  const GpioCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  // One hundred rejections, the attempt limit, so every attempt fails and none is left unscripted.
  board.ScriptEc(std::vector<EcAnswer>(100, kRejected));
  const Nanos start = board.machine().clock().Now();

  CommandResult result = board.EcCommand(c.code, Bytes(c.input), Bytes("55AA"));

  EXPECT_EQ(result.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(board.trace().OfKind("ec_request").size(), 100u);
  // A lower bound of one second of simulated time across the attempts, which shows the 10 ms waits
  // really happened.
  EXPECT_GE(board.machine().clock().Now() - start, 100 * 10 * kMillisecond);
  EXPECT_EQ(GpioLines(board), std::vector<std::string>{c.message});
  if (c.code == 0x0093) {
    // The first output byte is the GPIO number and the second, 0xAA, is left untouched on failure.
    EXPECT_EQ(result.output, Bytes("07AA")); // the GPIO number, whatever the outcome
  }
}

TEST_P(GpioRetry, ThirdAttemptSucceedsAfterTwoWaits) {
  const GpioCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.ScriptEc({kRejected, kRejected});

  CommandResult result = board.EcCommand(c.code, Bytes(c.input), Bytes("55AA"));

  EXPECT_EQ(result.status, EFI_SUCCESS);
  auto requests = board.trace().OfKind("ec_request");
  ASSERT_EQ(requests.size(), 3u);
  for (const auto &request : requests) {
    EXPECT_EQ(request["payload"], c.input);
  }
  // One 10 ms wait after each failed attempt (an exchange itself takes a few ms).
  for (size_t i = 1; i < requests.size(); i++) {
    // Each gap is one 10 ms wait plus one exchange, which stays below 20 ms.
    const Nanos gap = requests[i]["t"].get<Nanos>() - requests[i - 1]["t"].get<Nanos>();
    EXPECT_GE(gap, 10 * kMillisecond);
    EXPECT_LT(gap, 20 * kMillisecond);
  }
  EXPECT_TRUE(GpioLines(board).empty());
}

INSTANTIATE_TEST_SUITE_P(EcGpio, GpioRetry, ::testing::ValuesIn(kGpio),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EcGpio, GetAnsweredWithoutDataKeepsLevelByte) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.ScriptEc({EcAnswer{EcAnswer::Kind::Data, {}}});

  CommandResult result = board.EcCommand(0x0093, Bytes("07"), Bytes("55AAEE"));

  EXPECT_EQ(result.status, EFI_SUCCESS);
  // An answer with no data writes only the number: the level byte stays 0xAA and the byte past the
  // record stays 0xEE.
  EXPECT_EQ(result.output, Bytes("07AAEE"));
}

TEST(EcGpio, SetThenGetThroughTheEc) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);

  ASSERT_EQ(board.EcCommand(0x0092, Bytes("2A01"), std::nullopt).status, EFI_SUCCESS);
  CommandResult result = board.EcCommand(0x0093, Bytes("2A"), Bytes("0000"));

  EXPECT_EQ(result.status, EFI_SUCCESS);
  // The EC model keeps the level set by 0x0092, so the get reads back number 0x2A at level 1.
  EXPECT_EQ(result.output, Bytes("2A01"));
}

} // namespace
} // namespace vb
