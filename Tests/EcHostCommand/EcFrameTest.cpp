// SPDX-License-Identifier: BSD-2-Clause-Patent
// The EC host-command exchange as it appears on the bus: the request frame,
// the two operations of one transaction, and the checks on the response
// (length before checksum before status; nothing written on rejection; the
// 1 ms wait only after a completed transfer).
#include "Board/Board.h"
#include "HexBytes.h"
#include "Core/Hex.h"
#include "Devices/EcAnswer.h"

#include <gtest/gtest.h>

#include <Uefi.h>

#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

struct FrameCase {
  const char *name;
  uint32_t code;
  std::optional<std::string> input;
  std::optional<size_t> outputSize;
  std::string request; // the write operation
  size_t readLength;   // bytes asked for by the read operation
};

const FrameCase kFrames[] = {
    {"NoPayload", 0x3E01, std::nullopt, 2, "DA03BE3E0100000000", 12},
    {"OnePayloadByte", 0x0052, "01", std::nullopt, "DA03A900520000000101", 10},
    {"ZeroBytePayloadAndLargestAnswer", 0x0600, std::nullopt, 40,
     "DA03F60600000000"
     "0100",
     50},
};

class RequestFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrame, WriteThenReadInOneTransaction) {
  const FrameCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const size_t busBefore = board.trace().OfKind("i2c").size();

  std::optional<std::vector<uint8_t>> output;
  if (c.outputSize) {
    output = std::vector<uint8_t>(*c.outputSize);
  }
  std::optional<std::vector<uint8_t>> input;
  if (c.input) {
    input = Bytes(*c.input);
  }
  ASSERT_EQ(board.EcCommand(c.code, input, output).status, EFI_SUCCESS);
  board.AfterStep(); // the stop is on the wire

  auto transactions = board.trace().OfKind("i2c");
  ASSERT_EQ(transactions.size(), busBefore + 1);
  const auto &ops = transactions.back()["ops"];
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]["dir"], "w");
  EXPECT_EQ(ops[0]["bytes"], c.request);
  EXPECT_EQ(ops[1]["dir"], "r");
  EXPECT_EQ(ops[1]["bytes"].get<std::string>().size(), 2 * c.readLength);
}

INSTANTIATE_TEST_SUITE_P(EcHostCommand, RequestFrame, ::testing::ValuesIn(kFrames),
                         [](const auto &info) { return std::string(info.param.name); });

// Bytes 1 to the end of every request sum to 0; the 0xDA prefix is outside.
TEST(EcHostCommand, LongestRequestChecksums) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  std::vector<uint8_t> data(29, 0xC3);

  ASSERT_EQ(board.BlockWrite(0x00020100, data).status, EFI_SUCCESS);
  board.AfterStep(); // the stop is on the wire

  auto transactions = board.trace().OfKind("i2c");
  ASSERT_FALSE(transactions.empty());
  std::vector<uint8_t> frame = Bytes(transactions.back()["ops"][0]["bytes"]);
  ASSERT_EQ(frame.size(), 9u + 34u);
  EXPECT_EQ(frame[0], 0xDA);
  uint8_t sum = 0;
  for (size_t i = 1; i < frame.size(); i++) {
    sum = static_cast<uint8_t>(sum + frame[i]);
  }
  EXPECT_EQ(sum, 0);
}

struct ResponseCase {
  const char *name;
  uint32_t code;
  EcAnswer answer;
  Status status;
  std::string output; // afterwards, from EEEEEEEEEE
};

// 0x3E01 accepts 2 data bytes, 0x0020 accepts 4.
const ResponseCase kResponses[] = {
    {"WorkedExample",
     0x3E01,
     {EcAnswer::Kind::Raw, Bytes("000000B8000000020000"
                                 "1234")},
     EFI_SUCCESS,
     "3412EEEEEE"},
    {"UnexaminedBytesMayHoldAnything",
     0x3E01,
     {EcAnswer::Kind::Raw, Bytes("ABCD11A8000000027788"
                                 "1234")},
     EFI_SUCCESS,
     "3412EEEEEE"},
    {"FewerBytesThanAccepted", 0x3E01, {EcAnswer::Kind::Data, {0xAB}}, EFI_SUCCESS, "00ABEEEEEE"},
    {"MoreBytesThanAccepted",
     0x3E01,
     {EcAnswer::Kind::Length, {}, 3},
     EFI_DEVICE_ERROR,
     "EEEEEEEEEE"},
    // Only 14 bytes were read: the length test must stop the sum from reading on.
    {"LengthFarBeyondTheRead",
     0x0020,
     {EcAnswer::Kind::Length, {}, 0x0100},
     EFI_DEVICE_ERROR,
     "EEEEEEEEEE"},
    {"ChecksumOffByOne",
     0x3E01,
     {EcAnswer::Kind::ChecksumDelta, {}, 1},
     EFI_DEVICE_ERROR,
     "EEEEEEEEEE"},
    {"StatusNonZero", 0x3E01, {EcAnswer::Kind::Status, {}, 1}, EFI_DEVICE_ERROR, "EEEEEEEEEE"},
    {"StatusByte4",
     0x3E01,
     {EcAnswer::Kind::Raw, Bytes("000000FF010000000000")},
     EFI_DEVICE_ERROR,
     "EEEEEEEEEE"},
    {"StatusByte5",
     0x3E01,
     {EcAnswer::Kind::Raw, Bytes("000000FF000100000000")},
     EFI_DEVICE_ERROR,
     "EEEEEEEEEE"},
};

class ResponseChecks : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseChecks, AcceptOrRejectWithoutWriting) {
  const ResponseCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.ScriptEc({c.answer});

  CommandResult result = board.EcCommand(c.code, std::nullopt, Bytes("EEEEEEEEEE"));

  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.output, Bytes(c.output));
}

INSTANTIATE_TEST_SUITE_P(EcHostCommand, ResponseChecks, ::testing::ValuesIn(kResponses),
                         [](const auto &info) { return std::string(info.param.name); });

// The 1 ms wait follows a completed transfer, whatever the answer, and never a
// failed one.
struct WaitCase {
  const char *name;
  EcAnswer answer;
  bool transferFails;
};

const WaitCase kWaits[] = {
    {"Accepted", {EcAnswer::Kind::Data, {0x12, 0x34}}, false},
    {"Rejected", {EcAnswer::Kind::ChecksumDelta, {}, 1}, false},
    {"AddressNotAcknowledged", {EcAnswer::Kind::NackAddress, {}, 0}, true},
};

class SettleWait : public ::testing::TestWithParam<WaitCase> {};

// The wait is the time between the last register access of the transfer and
// the command's return.
TEST_P(SettleWait, OnlyAfterACompletedTransfer) {
  const WaitCase &c = GetParam();
  BoardOptions options;
  options.mmioTrace = true;
  Board board(BoardConfig{}, options);
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.ScriptEc({c.answer});

  CommandResult result = board.EcCommand(0x3E01, std::nullopt, Bytes("EEEE"));

  EXPECT_EQ(EFI_ERROR(result.status), c.transferFails || c.answer.kind != EcAnswer::Kind::Data);
  Nanos lastAccess = 0;
  Nanos returned = 0;
  for (const auto &event : board.trace().Events()) {
    if (event["ev"] == "mmio") {
      lastAccess = event["t"].get<Nanos>();
    } else if (event["ev"] == "command") {
      returned = event["t"].get<Nanos>();
    }
  }
  if (c.transferFails) {
    EXPECT_LT(returned - lastAccess, kMillisecond);
    EXPECT_EQ(result.output, Bytes("EEEE"));
  } else {
    EXPECT_GE(returned - lastAccess, kMillisecond);
  }
}

INSTANTIATE_TEST_SUITE_P(EcHostCommand, SettleWait, ::testing::ValuesIn(kWaits),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vb
