// SPDX-License-Identifier: BSD-2-Clause-Patent
// Block writes: chunks of at most 29 bytes that never cross a 64 KiB region,
// the flag on the full 16-bit offset, three attempts per chunk, and ranges
// outside the four regions refused before anything is sent.
#include "Board/Board.h"
#include "Core/Hex.h"
#include "Devices/EcAnswer.h"
#include "Devices/EmbeddedController.h"
#include "Firmware/FirmwareCore.h"

#include <gtest/gtest.h>

#include <Protocol/EcPlatform.h>
#include <Uefi.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; i++) {
    data[i] = static_cast<uint8_t>(0x31 + i);
  }
  return data;
}

struct ChunkingCase {
  const char *name;
  uint32_t address;
  size_t length;
  std::vector<std::string> headers; // of the chunks, in order
};

const ChunkingCase kChunking[] = {
    {"TwoChunksInRegion2", 0x00020100, 40, {"132000811D", "130E1D010B"}},
    {"StopsAtThe64KiBBoundary", 0x0000FFF8, 20, {"040BF8FF08", "060F00000C"}},
    {"ThirtyBytes", 0x00000000, 30, {"042000801D", "04041D0001"}},
    {"EmptyWriteSendsOneChunk", 0x00000000, 0, {"0403000000"}},
    {"FlagOnTheFullOffset", 0x00008000, 1, {"0404008001"}},
    {"EndsExactlyAtTheLastRegion", 0x0003FFF0, 16, {"1413F0FF10"}},
    {"TopByteNotSent", 0x01000000, 1, {"0404000001"}},
};

class BlockWriteChunking : public ::testing::TestWithParam<ChunkingCase> {};

TEST_P(BlockWriteChunking, SendsTheChunks) {
  const ChunkingCase &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const uint64_t poolAfterBoot = board.firmware().PoolOutstanding();
  const std::vector<uint8_t> data = Pattern(c.length);

  EXPECT_EQ(board.BlockWrite(c.address, data).status, EFI_SUCCESS);

  auto requests = board.trace().OfKind("ec_request");
  ASSERT_EQ(requests.size(), c.headers.size());
  size_t sent = 0;
  for (size_t i = 0; i < requests.size(); i++) {
    const size_t count = std::stoul(c.headers[i].substr(8, 2), nullptr, 16);
    std::vector<uint8_t> chunk(data.begin() + sent, data.begin() + sent + count);
    EXPECT_EQ(requests[i]["command"], "0x3E10");
    EXPECT_EQ(requests[i]["payload"], c.headers[i] + HexBytes(chunk)) << "chunk " << i;
    sent += count;
  }
  EXPECT_EQ(sent, c.length);
  EXPECT_EQ(board.firmware().PoolOutstanding(), poolAfterBoot);
}

INSTANTIATE_TEST_SUITE_P(EcBlockWrite, BlockWriteChunking, ::testing::ValuesIn(kChunking),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EcBlockWrite, DataLandsInTheRegion) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const std::vector<uint8_t> data = Pattern(40);

  ASSERT_EQ(board.BlockWrite(0x00020100, data).status, EFI_SUCCESS);

  EXPECT_EQ(board.ec().Region(0x13, 0x0100, data.size()), data);
}

// The region code table has four entries: a range that starts at or runs into
// index 4 or above is refused whole, so nothing is half-written.
struct RefusedRange {
  const char *name;
  uint32_t address;
  size_t length;
};

const RefusedRange kRefusedRanges[] = {
    {"StartsInRegion4", 0x00040000, 1}, {"EmptyAtRegion4", 0x00040000, 0},
    {"RunsIntoRegion4", 0x0003FFFF, 2}, {"LongRunIntoRegion4", 0x0003FFE0, 64},
    {"Region255", 0x00FF0000, 1},
};

class BlockWriteRefused : public ::testing::TestWithParam<RefusedRange> {};

TEST_P(BlockWriteRefused, NothingIsSent) {
  const RefusedRange &c = GetParam();
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.AfterStep();
  const size_t busBefore = board.trace().OfKind("i2c").size();

  EXPECT_EQ(board.BlockWrite(c.address, Pattern(c.length)).status, EFI_INVALID_PARAMETER);
  board.AfterStep();
  EXPECT_EQ(board.trace().OfKind("i2c").size(), busBefore);
}

INSTANTIATE_TEST_SUITE_P(EcBlockWrite, BlockWriteRefused, ::testing::ValuesIn(kRefusedRanges),
                         [](const auto &info) { return std::string(info.param.name); });

// A record whose Data is 0: bytes to write with no address to take them from
// are refused before anything is sent (they would be read at address 0); an
// empty write needs no data and still sends its one chunk.
TEST(EcBlockWrite, NoDataAddress) {
  const struct {
    uint32_t length;
    Status status;
    size_t exchanges;
  } kCases[] = {{4, EFI_INVALID_PARAMETER, 0}, {1, EFI_INVALID_PARAMETER, 0}, {0, EFI_SUCCESS, 1}};
  for (const auto &c : kCases) {
    SCOPED_TRACE("Length " + std::to_string(c.length));
    Board board(BoardConfig{});
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    board.AfterStep();
    const size_t busBefore = board.trace().OfKind("i2c").size();
    EC_BLOCK_WRITE_INPUT record{0x00010000, c.length, 0};
    std::vector<uint8_t> input(sizeof record);
    std::memcpy(input.data(), &record, sizeof record);

    EXPECT_EQ(board.EcCommand(EC_CMD_BLOCK_WRITE, input, std::nullopt).status, c.status);
    board.AfterStep();
    EXPECT_EQ(board.trace().OfKind("i2c").size() - busBefore, c.exchanges);
  }
}

TEST(EcBlockWrite, ChunkFailingThreeTimesEndsTheWrite) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const EcAnswer rejected{EcAnswer::Kind::Status, {}, 1};
  board.ScriptEc({EcAnswer{EcAnswer::Kind::Data, {}}, rejected, rejected, rejected});
  const std::vector<uint8_t> data = Pattern(60);

  EXPECT_EQ(board.BlockWrite(0x00000000, data).status, EFI_DEVICE_ERROR);

  auto requests = board.trace().OfKind("ec_request");
  ASSERT_EQ(requests.size(), 4u); // the first chunk, then the second three times, no third
  const std::string second =
      "04201D801D" + HexBytes(std::vector<uint8_t>(data.begin() + 29, data.begin() + 58));
  for (size_t i = 1; i < 4; i++) {
    EXPECT_EQ(requests[i]["payload"], second);
  }
  // The attempts follow one another as closely as two chunks do: no retry wait.
  const Nanos chunkGap = requests[1]["t"].get<Nanos>() - requests[0]["t"].get<Nanos>();
  const Nanos retryGap = requests[3]["t"].get<Nanos>() - requests[2]["t"].get<Nanos>();
  EXPECT_LT(retryGap, chunkGap + kMillisecond);
  EXPECT_EQ(board.ec().Region(0x04, 0, 29), std::vector<uint8_t>(data.begin(), data.begin() + 29));
}

} // namespace
} // namespace vb
