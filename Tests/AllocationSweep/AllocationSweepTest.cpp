// SPDX-License-Identifier: BSD-2-Clause-Patent
// Every allocation call of start-up and of every command of the table failing
// in turn: the status says so, nothing reaches the bus where the driver gave
// up, the retrying commands recover, and the pool is back at its value after
// start-up. Any `fault` event (a buffer freed twice, a rule broken on the way
// out) fails the test through the shared fault check.
#include "Board/Board.h"
#include "Firmware/FirmwareCore.h"
#include "Scenario/CallerRecords.h"

#include <Protocol/EcPlatform.h>
#include <Uefi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

using Buffer = std::optional<std::vector<uint8_t>>;

constexpr uint32_t kSetGpio = EC_CMD_SET_GPIO;
constexpr uint32_t kGetGpio = EC_CMD_GET_GPIO;
constexpr uint32_t kBlockWrite = EC_CMD_BLOCK_WRITE;

// Each command as a correct caller passes it: the size of its input record
// and of the output room it needs.
using Command = CallerRecord;

// Block writes of this many bytes go out in two chunks.
constexpr size_t kBlockBytes = 40;

CommandResult RunCommand(Board &board, const Command &command) {
  if (command.code == kBlockWrite) {
    return board.BlockWrite(0x00010100, std::vector<uint8_t>(kBlockBytes, 0x5A));
  }
  Buffer input =
      command.input != 0 ? Buffer(std::vector<uint8_t>(command.input, 0x03)) : std::nullopt;
  Buffer output =
      command.output != 0 ? Buffer(std::vector<uint8_t>(command.output, 0xEE)) : std::nullopt;
  return board.EcCommand(command.code, input, output);
}

size_t Count(Board &board, const std::string &kind) {
  return board.trace().OfKind(kind).size();
}

class CommandSweep : public ::testing::TestWithParam<Command> {};

TEST_P(CommandSweep, EachAllocationFailingInTurn) {
  const Command &command = GetParam();
  Board reference(BoardConfig{});
  ASSERT_EQ(reference.Boot(), EFI_SUCCESS);
  const uint64_t bootCalls = reference.firmware().PoolAllocations();
  ASSERT_EQ(RunCommand(reference, command).status, EFI_SUCCESS);
  reference.AfterStep();
  const uint64_t calls = reference.firmware().PoolAllocations() - bootCalls;
  const size_t exchanges = Count(reference, "i2c");
  ASSERT_GT(calls, 0u);

  for (uint64_t call = 1; call <= calls; call++) {
    SCOPED_TRACE("allocation call " + std::to_string(call) + " of " + std::to_string(calls));
    BoardConfig config;
    config.poolFail = {bootCalls + call};
    Board board(config);
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    const uint64_t poolAfterBoot = board.firmware().PoolOutstanding();

    CommandResult result = RunCommand(board, command);
    board.AfterStep();

    EXPECT_EQ(board.firmware().PoolOutstanding(), poolAfterBoot);
    if (command.code == kSetGpio || command.code == kGetGpio) {
      // An attempt without its buffers is one failed attempt; the next one goes through.
      EXPECT_EQ(result.status, EFI_SUCCESS);
      EXPECT_EQ(Count(board, "i2c"), exchanges);
    } else if (command.code == kBlockWrite) {
      // Four calls per chunk: its buffer (the write ends there, the chunks
      // before it stay written), then one exchange's three (that attempt
      // fails and the chunk's next one goes through).
      const bool chunkBuffer = (call - 1) % 4 == 0;
      EXPECT_EQ(result.status, chunkBuffer ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS);
      EXPECT_EQ(Count(board, "i2c"), chunkBuffer ? (call - 1) / 4 : exchanges);
    } else {
      EXPECT_EQ(result.status, EFI_OUT_OF_RESOURCES);
      EXPECT_EQ(Count(board, "i2c"), 0u);
      if (command.output != 0) {
        const std::vector<uint8_t> untouched(command.output, 0xEE);
        std::vector<uint8_t> expected = untouched;
        if (command.code == kGetGpio) {
          expected[0] = 0x03;
        }
        EXPECT_EQ(result.output, expected);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllocationSweep, CommandSweep, ::testing::ValuesIn(CallerRecords()),
                         [](const auto &info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Command%04X", info.param.code);
                           return std::string(name);
                         });

// Start-up makes two allocation calls: the EC bus context, then the handle
// buffer of the I2C master search.
TEST(AllocationSweep, StartUp) {
  Board reference(BoardConfig{});
  ASSERT_EQ(reference.Boot(), EFI_SUCCESS);
  const uint64_t calls = reference.firmware().PoolAllocations();
  const uint64_t outstanding = reference.firmware().PoolOutstanding();
  ASSERT_EQ(calls, 2u);

  struct Site {
    Status boot;
    bool installed;
    uint64_t outstanding;
    Status command; // of 0x3E01 afterwards
  };
  const Site sites[] = {
      // Without its bus context the service is still published; every exchange
      // fails before the bus.
      {EFI_SUCCESS, true, outstanding - 1, EFI_DEVICE_ERROR},
      // No handle buffer: nothing is installed and the search's status
      // returned; the failed start gives the bus context back as well.
      {EFI_OUT_OF_RESOURCES, false, outstanding - 1, EFI_NOT_FOUND},
  };
  for (uint64_t call = 1; call <= calls; call++) {
    SCOPED_TRACE("allocation call " + std::to_string(call));
    const Site &site = sites[call - 1];
    BoardConfig config;
    config.poolFail = {call};
    Board board(config);
    EXPECT_EQ(board.Boot(), site.boot);
    board.AfterStep();
    EXPECT_EQ(board.firmware().FindProtocol(gEcPlatformProtocolGuid) != nullptr, site.installed);
    EXPECT_EQ(board.firmware().PoolOutstanding(), site.outstanding);

    EXPECT_EQ(board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, site.command);
    board.AfterStep();
    EXPECT_EQ(Count(board, "i2c"), 0u);
    EXPECT_EQ(board.firmware().PoolOutstanding(), site.outstanding);
  }
}

} // namespace
} // namespace vb
