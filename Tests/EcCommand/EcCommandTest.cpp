// SPDX-License-Identifier: BSD-2-Clause-Patent
// The command set through the installed protocol: what each code sends, what
// it writes into the caller's buffer (and nothing past it), and the codes and
// pointers that are refused or ignored.
#include "Board/Board.h"
#include "HexBytes.h"
#include "Core/Hex.h"
#include "Devices/EcAnswer.h"
#include "Firmware/FirmwareCore.h"

#include <gtest/gtest.h>

#include <Uefi.h>

#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

using HexText = std::optional<std::string>;

std::optional<std::vector<uint8_t>> Buffer(const HexText &hex) {
  if (!hex) {
    return std::nullopt;
  }
  return Bytes(*hex);
}

// A caller's buffer of `size` bytes of EE.
std::string Filler(size_t size) {
  return std::string(2 * size, 'E');
}

struct CommandCase {
  const char *name;
  uint32_t code;
  HexText input;       // nullopt: no input record
  HexText output;      // initial contents of the caller's buffer; nullopt: none
  HexText answer;      // data bytes the EC answers with; nullopt: its own answer
  std::string payload; // what the request carried
  HexText written;     // the caller's buffer afterwards
};

// Output buffers are one or more bytes longer than the command writes, filled
// with EE, so that a write past the record shows.
const CommandCase kCommands[] = {
    {"0020_FromBigEndian", 0x0020, std::nullopt, "EEEEEEEEEE", "12345678", "", "78563412EE"},
    {"0020_ShortAnswerCountsAsZero", 0x0020, std::nullopt, "EEEEEEEEEE", "12", "", "00000012EE"},
    {"0020_InputNotNeeded", 0x0020, "FF", "EEEEEEEEEE", "00000001", "", "01000000EE"},
    {"0021_ToBigEndian", 0x0021, "785634129A", std::nullopt, std::nullopt, "123456789A",
     std::nullopt},
    {"0025_ToBigEndian", 0x0025, "3412AABB", std::nullopt, std::nullopt, "1234AABB", std::nullopt},
    {"0026_InputSentAsIs", 0x0026, "0102", "EEEEEE", "ABCD", "0102", "CDABEE"},
    {"0052", 0x0052, "01", std::nullopt, std::nullopt, "01", std::nullopt},
    {"0055_ByteThenUnaligned32", 0x0055, std::nullopt, "EEEEEEEEEEEE", "0112345678", "",
     "0178563412EE"},
    {"0092", 0x0092, "0701", std::nullopt, std::nullopt, "0701", std::nullopt},
    {"0093_NumberThenLevel", 0x0093, "07", "EEEEEE", "01", "07", "0701EE"},
    {"0600_InfoRecord", 0x0600, std::nullopt, Filler(41),
     "0102"
     "0304"
     "4142434445464748"
     "6162636400000000"
     "3132333435363738"
     "0000000000000000"
     "0A0B0C0D",
     "00",
     "0201"
     "0403"
     "4142434445464700"
     "6162636400000000"
     "3132333435363700"
     "0000000000000000"
     "0D0C0B0A"
     "EE"},
    {"0601_SevenValues", 0x0601, std::nullopt, Filler(15), "0001000200030004000500060007", "00",
     "0100020003000400050006000700EE"},
    {"3E01_FromBigEndian", 0x3E01, std::nullopt, "EEEEEE", "1234", "", "3412EE"},
    {"3E01_OneByteAnswer", 0x3E01, std::nullopt, "EEEEEE", "AB", "", "00ABEE"},
    {"3E02_AsReceived", 0x3E02, std::nullopt, Filler(12), "0102030405060708090A0B", "",
     "0102030405060708090A0BEE"},
    {"3E03", 0x3E03, std::nullopt, "EEEEEEEE", "010203", "", "010203EE"},
    {"3E06", 0x3E06, std::nullopt, "EEEE", "5A", "", "5AEE"},
    {"3E07_NoConversion", 0x3E07, std::nullopt, "EEEEEEEEEE", "12345678", "", "12345678EE"},
    {"3E09", 0x3E09, std::nullopt, "EEEE", "5B", "", "5BEE"},
    {"3E0A", 0x3E0A, std::nullopt, "EEEE", "5C", "", "5CEE"},
    {"3E0B", 0x3E0B, "05", std::nullopt, std::nullopt, "05", std::nullopt},
    {"3E0C_NoConversion", 0x3E0C, std::nullopt, "EEEEEE", "1234", "", "1234EE"},
    {"3E0D_TwoValuesToBigEndian", 0x3E0D, "44332211887766559AAB", std::nullopt, std::nullopt,
     "11223344556677889AAB", std::nullopt},
    {"3E0E", 0x3E0E, "09", "EEEE", "5D", "09", "5DEE"},
    {"3E19", 0x3E19, "01", std::nullopt, std::nullopt, "01", std::nullopt},
    {"3E21", 0x3E21, "02", std::nullopt, std::nullopt, "02", std::nullopt},
    {"3FFF_TextThenZero", 0x3FFF, std::nullopt, Filler(21), "312E322E33", "",
     "312E322E3300"
     "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"},
    {"3FFF_ZeroInsideIsCopied", 0x3FFF, std::nullopt, "EEEEEEEE", "4100", "", "410000EE"},
};

class CommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTable, SendsPayloadAndWritesOnlyTheRecord) {
  const CommandCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const uint64_t poolAfterBoot = board.firmware().PoolOutstanding();
  if (c.answer) {
    board.ScriptEc({EcAnswer{EcAnswer::Kind::Data, Bytes(*c.answer)}});
  }

  CommandResult result = board.EcCommand(c.code, Buffer(c.input), Buffer(c.output));

  EXPECT_EQ(result.status, EFI_SUCCESS);
  auto requests = board.trace().OfKind("ec_request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["command"], Hex(c.code, 4));
  EXPECT_EQ(requests[0]["payload"], c.payload);
  EXPECT_EQ(result.output, Buffer(c.written));
  EXPECT_EQ(board.firmware().PoolOutstanding(), poolAfterBoot);
}

INSTANTIATE_TEST_SUITE_P(EcCommand, CommandTable, ::testing::ValuesIn(kCommands),
                         [](const auto &info) { return std::string(info.param.name); });

// Codes that are not commands, and needed pointers that are missing: nothing
// is sent and the caller's buffers are left alone.
struct RefusedCase {
  const char *name;
  uint32_t code;
  HexText input;
  HexText output;
  Status status;
};

const RefusedCase kRefused[] = {
    {"GapInsideTheTable", 0x3E04, std::nullopt, std::nullopt, EFI_SUCCESS},
    {"UpperBitsSet", 0x00010020, std::nullopt, "EEEE", EFI_SUCCESS},
    {"Zero", 0x0000, "01", "EEEE", EFI_SUCCESS},
    {"0020_NoOutput", 0x0020, "01", std::nullopt, EFI_INVALID_PARAMETER},
    {"0021_NoInput", 0x0021, std::nullopt, "EEEE", EFI_INVALID_PARAMETER},
    {"0026_NoInput", 0x0026, std::nullopt, "EEEE", EFI_INVALID_PARAMETER},
    {"0026_NoOutput", 0x0026, "0102", std::nullopt, EFI_INVALID_PARAMETER},
    {"0093_NoInput", 0x0093, std::nullopt, "EEEE", EFI_INVALID_PARAMETER},
    {"0093_NoOutput", 0x0093, "07", std::nullopt, EFI_INVALID_PARAMETER},
    {"3E10_NoInput", 0x3E10, std::nullopt, std::nullopt, EFI_INVALID_PARAMETER},
    {"3FFF_NoOutput", 0x3FFF, std::nullopt, std::nullopt, EFI_INVALID_PARAMETER},
};

class RefusedCommand : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommand, SendsNothingAndTouchesNothing) {
  const RefusedCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.AfterStep();
  const size_t busBefore = board.trace().OfKind("i2c").size();

  CommandResult result = board.EcCommand(c.code, Buffer(c.input), Buffer(c.output));

  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.output, Buffer(c.output));
  board.AfterStep();
  EXPECT_EQ(board.trace().OfKind("i2c").size(), busBefore);
}

INSTANTIATE_TEST_SUITE_P(EcCommand, RefusedCommand, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

// A command that only sends must get no data back.
TEST(EcCommand, InputOnlyCommandAnsweredWithDataFails) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.ScriptEc({EcAnswer{EcAnswer::Kind::Data, {0x01}}});

  EXPECT_EQ(board.EcCommand(0x0052, Bytes("01"), std::nullopt).status, EFI_DEVICE_ERROR);
}

// A rejected answer leaves the caller's record as it was.
TEST(EcCommand, FailedExchangeWritesNoOutput) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.ScriptEc({EcAnswer{EcAnswer::Kind::Status, {}, 1}});

  CommandResult result = board.EcCommand(0x0600, std::nullopt, Bytes(Filler(40)));

  EXPECT_EQ(result.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(result.output, Bytes(Filler(40)));
}

} // namespace
} // namespace vb
