// SPDX-License-Identifier: BSD-2-Clause-Patent
// The set-up routines called directly on an un-booted board: controller
// numbers past the last, a failed divider search, the CR bits that set-up
// must keep, and the clear sequence once recording has ended.
#include "TraceQueries.h"

#include "Board/Board.h"
#include "Core/Hex.h"
#include "Devices/I2cController.h"
#include "Firmware/FirmwareCore.h"

#include <AutoGen.h>

#include "../../Library/I2cLib/I2cLibInternal.h"
#include "../../Library/MmioRecordLib/MmioRecordLibInternal.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

constexpr uint64_t kBase = 0x04070000;

uint64_t Number(const Event &value) {
  return value.is_string() ? std::stoull(value.get<std::string>(), nullptr, 16)
                           : value.get<uint64_t>();
}

// The linked recording library caches the protocol it finds for the life of
// the program, so boards here have none, except where recording then ends for
// good and the cached interface is never used again.
BoardConfig LinkedConfig(bool recording = false) {
  BoardConfig config;
  config.uart = UartConfig::Configured();
  config.mmioRecordProtocol = recording;
  return config;
}

class LinkedSetUp : public testing::Test {
public:
  LinkedSetUp() : board(LinkedConfig(), BoardOptions{"", true, ""}) {}
  void SetUp() override {
    BindLinkedDriver(board);
    mark = board.trace().Events().size();
  }
  std::vector<MmioAccess> Writes() {
    std::vector<MmioAccess> writes;
    for (const auto &access : MmioAccesses(board, mark)) {
      if (access.op == 'w' && access.addr >= kBase && access.addr < kBase + kI2cStride) {
        writes.push_back(access);
      }
    }
    return writes;
  }

  Board board;
  size_t mark = 0;
};

TEST_F(LinkedSetUp, ControllerEightIsNotConfigured) {
  EXPECT_EQ(I2cGetMmioBase(8), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(I2cGetBusFrequency(8), 0xFFFFFFFFu);
  EXPECT_EQ(I2cEnvInit(8), EFI_UNSUPPORTED);
  EXPECT_EQ(ConsoleLines(board, mark),
            (std::vector<std::string>{"I2C[8] MMIO BASE is not configured\r\n",
                                      "I2C[8] bus frequency is not configured\r\n",
                                      "I2C[8] ENV is not supported\r\n"}));
  EXPECT_TRUE(EventsSince(board, "clock", mark).empty());
  EXPECT_TRUE(EventsSince(board, "reset", mark).empty());
}

TEST_F(LinkedSetUp, TablesAndEnvironmentOfEveryController) {
  for (uint8_t n = 0; n < 8; n++) {
    EXPECT_EQ(I2cGetMmioBase(n), 0x04010000u + n * 0x10000u);
    EXPECT_EQ(I2cEnvInit(n), EFI_SUCCESS);
  }
  EXPECT_EQ(I2cGetBusFrequency(0), 400000u);
  EXPECT_EQ(I2cGetBusFrequency(6), 50000u);
  EXPECT_EQ(I2cGetBusFrequency(7), 100000u);
  auto clock = EventsSince(board, "clock", mark);
  auto reset = EventsSince(board, "reset", mark);
  ASSERT_EQ(clock.size(), 8u);
  ASSERT_EQ(reset.size(), 8u);
  for (uint8_t n = 0; n < 8; n++) {
    EXPECT_EQ(Number(clock[n]["n"]), 0xFDu + n);
    EXPECT_EQ(Number(reset[n]["n"]), 0x212u + n);
  }
}

struct FailedSearch {
  uint32_t target;
  EFI_STATUS status;
};

class DividerFailure : public LinkedSetUp, public testing::WithParamInterface<FailedSearch> {};

// A failed search programs the slowest dividers, so the bus is never run
// faster than asked, and still writes TIME_OUT and clears the controller.
TEST_P(DividerFailure, ProgramsTheSlowestSettingAndReportsTheFailure) {
  I2C_CONTEXT context{};
  context.Index = 6;
  context.MmioBase = kBase;
  context.BusFrequency = GetParam().target;

  EXPECT_EQ(I2cControllerInit(&context), GetParam().status);

  EXPECT_EQ(context.BusFrequency, GetParam().target);
  EXPECT_EQ(ConsoleLines(board, mark),
            std::vector<std::string>{"I2C[6] Failed to calculate frequency divider\r\n"});
  auto writes = Writes();
  ASSERT_EQ(writes.size(), 7u);
  EXPECT_EQ(writes[0].addr, kBase);
  EXPECT_EQ(writes[0].value & 0xFFFFu, 0xFF0Eu);
  EXPECT_EQ(writes[1].addr, kBase + 0x1C);
  EXPECT_EQ(writes[1].value, 0xFFu);
  EXPECT_EQ(writes[2].addr, kBase + 0x28);
  EXPECT_EQ(writes[2].value, 0x2FFu);
}

INSTANTIATE_TEST_SUITE_P(Targets, DividerFailure,
                         testing::Values(FailedSearch{35511, EFI_UNSUPPORTED},
                                         FailedSearch{0, EFI_INVALID_PARAMETER}));

TEST_F(LinkedSetUp, DividerStepKeepsEveryOtherControlBit) {
  // RW, HOLD and SLVMON set, and dividers to be replaced.
  board.machine().Write(kBase, 32, 0xFF31);
  mark = board.trace().Events().size();
  I2C_CONTEXT context{};
  context.Index = 6;
  context.MmioBase = kBase;
  context.BusFrequency = 50000;

  EXPECT_EQ(I2cControllerInit(&context), EFI_SUCCESS);

  EXPECT_EQ(context.BusFrequency, 49677u);
  std::vector<uint32_t> cr = WritesTo(MmioAccesses(board, mark), kBase);
  ASSERT_EQ(cr.size(), 2u);
  EXPECT_EQ(cr[0], 0xBC3Fu);
  // HOLD goes only with the clear sequence.
  EXPECT_EQ(cr[1] & 0x50u, 0x40u);
  EXPECT_EQ(cr[1] & ~0x50u, 0xBC2Fu);
}

TEST(RecordingEnds, ClearSequenceAfterExitBootServicesIsNotRecorded) {
  Board board(LinkedConfig(true), BoardOptions{"", true, ""});
  BindLinkedDriver(board);
  ASSERT_EQ(MmioRecordLibConstructor(), EFI_SUCCESS);
  I2cControllerClear(kBase);
  EXPECT_EQ(board.trace().OfKind("record").size(), 5u);

  board.firmware().ExitBootServices({});
  const size_t mark = board.trace().Events().size();
  I2cControllerClear(kBase);

  EXPECT_TRUE(EventsSince(board, "record", mark).empty());
  EXPECT_TRUE(EventsSince(board, "fault", mark).empty())
      << "no boot service after ExitBootServices";
  auto writes = MmioAccesses(board, mark);
  EXPECT_EQ(WritesTo(writes, kBase + 0x28), std::vector<uint32_t>{0x2FF});
  EXPECT_EQ(WritesTo(writes, kBase + 0x14), std::vector<uint32_t>{0});
  EXPECT_EQ(MmioRecordReady(), EFI_UNSUPPORTED);
}

} // namespace
} // namespace vb
