// SPDX-License-Identifier: BSD-2-Clause-Patent
// Pool use of the EC exchanges: every allocation site failing once gives
// EFI_OUT_OF_RESOURCES with nothing sent and no buffer left behind, and in the
// ExitBootServices phase no pool is used at all.
#include "Board/Board.h"
#include "HexBytes.h"
#include "Core/Hex.h"
#include "Firmware/FirmwareCore.h"

#include <gtest/gtest.h>

#include <Uefi.h>

#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

using Buffer = std::optional<std::vector<uint8_t>>;

struct SiteCase {
  const char *name;
  uint32_t code;
  Buffer input;
  Buffer output;
  uint64_t sites; // allocation calls the command makes
};

const SiteCase kSites[] = {
    {"FixedAnswer", 0x3E01, std::nullopt, std::vector<uint8_t>(2, 0xEE), 4},
    {"FixedAnswerWithZeroPayload", 0x0600, std::nullopt, std::vector<uint8_t>(40, 0xEE), 5},
    {"InputOnly", 0x0052, std::vector<uint8_t>{0x01}, std::nullopt, 3},
    {"VersionText", 0x3FFF, std::nullopt, std::vector<uint8_t>(20, 0xEE), 4},
};

class AllocationSite : public ::testing::TestWithParam<SiteCase> {};

TEST_P(AllocationSite, EachFailingOnceSendsNothingAndLeavesNoBuffer) {
  const SiteCase &c = GetParam();
  Board reference(BoardConfig{});
  ASSERT_EQ(reference.Boot(), EFI_SUCCESS);
  const uint64_t bootAllocations = reference.firmware().PoolAllocations();
  ASSERT_EQ(reference.EcCommand(c.code, c.input, c.output).status, EFI_SUCCESS);
  ASSERT_EQ(reference.firmware().PoolAllocations() - bootAllocations, c.sites);

  for (uint64_t site = 1; site <= c.sites; site++) {
    SCOPED_TRACE("allocation site " + std::to_string(site));
    BoardConfig config;
    config.poolFail = {bootAllocations + site};
    Board board(config);
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    const uint64_t poolAfterBoot = board.firmware().PoolOutstanding();

    CommandResult result = board.EcCommand(c.code, c.input, c.output);

    EXPECT_EQ(result.status, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(result.output, c.output);
    EXPECT_TRUE(board.trace().OfKind("ec_request").empty());
    EXPECT_EQ(board.firmware().PoolOutstanding(), poolAfterBoot);
  }
}

INSTANTIATE_TEST_SUITE_P(EcPool, AllocationSite, ::testing::ValuesIn(kSites),
                         [](const auto &info) { return std::string(info.param.name); });

// Four sites per chunk: the chunk, then the exchange's three. A chunk that
// cannot be built ends the write (the chunks before stay written); an exchange
// that cannot get its buffers is one failed attempt of the chunk's three.
struct BlockSiteCase {
  uint64_t site;
  Status status;
  size_t requests;
};

const BlockSiteCase kBlockSites[] = {
    {1, EFI_OUT_OF_RESOURCES, 0}, {2, EFI_SUCCESS, 2}, {3, EFI_SUCCESS, 2}, {4, EFI_SUCCESS, 2},
    {5, EFI_OUT_OF_RESOURCES, 1}, {6, EFI_SUCCESS, 2}, {7, EFI_SUCCESS, 2}, {8, EFI_SUCCESS, 2},
};

TEST(EcPool, BlockWriteSitesFailingOnce) {
  const std::vector<uint8_t> data(30, 0x5A);
  Board reference(BoardConfig{});
  ASSERT_EQ(reference.Boot(), EFI_SUCCESS);
  const uint64_t bootAllocations = reference.firmware().PoolAllocations();
  ASSERT_EQ(reference.BlockWrite(0, data).status, EFI_SUCCESS);
  ASSERT_EQ(reference.firmware().PoolAllocations() - bootAllocations, 8u);

  for (const BlockSiteCase &c : kBlockSites) {
    SCOPED_TRACE("allocation site " + std::to_string(c.site));
    BoardConfig config;
    config.poolFail = {bootAllocations + c.site};
    Board board(config);
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    const uint64_t poolAfterBoot = board.firmware().PoolOutstanding();

    EXPECT_EQ(board.BlockWrite(0, data).status, c.status);
    EXPECT_EQ(board.trace().OfKind("ec_request").size(), c.requests);
    EXPECT_EQ(board.firmware().PoolOutstanding(), poolAfterBoot);
  }
}

// The GPIO commands retry around an exchange that could not get its buffers.
TEST(EcPool, GpioRetriesPastAFailedAllocation) {
  Board reference(BoardConfig{});
  ASSERT_EQ(reference.Boot(), EFI_SUCCESS);
  BoardConfig config;
  config.poolFail = {reference.firmware().PoolAllocations() + 1};
  Board board(config);
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);

  EXPECT_EQ(board.EcCommand(0x0092, Bytes("0301"), std::nullopt).status, EFI_SUCCESS);
  EXPECT_EQ(board.trace().OfKind("ec_request").size(), 1u);
}

// Callers use the EC from their own ExitBootServices notifications, and after
// ExitBootServices has returned: the exchanges then take no pool at all, also
// from a notification that runs before the driver's own (registered earlier,
// or at a higher level), while the driver still takes its path from before
// ExitBootServices.
TEST(EcPool, CommandsInTheExitBootServicesPhaseUseNoPool) {
  const NotificationPlace places[] = {
      {TPL_CALLBACK, false}, {TPL_CALLBACK, true}, {TPL_NOTIFY, true}, {TPL_NOTIFY, false}};
  for (const NotificationPlace &place : places) {
    SCOPED_TRACE(TplName(place.tpl) + (place.registeredFirst ? ", registered first" : ""));
    Board board(BoardConfig{});
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    const uint64_t outstanding = board.firmware().PoolOutstanding();
    const uint64_t allocations = board.firmware().PoolAllocations();

    std::vector<CommandResult> results;
    board.ExitBootServices(
        [&] {
          results.push_back(board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)));
          results.push_back(board.EcCommand(0x0600, std::nullopt, std::vector<uint8_t>(40)));
          results.push_back(board.EcCommand(0x0093, Bytes("07"), std::vector<uint8_t>(2)));
          results.push_back(board.BlockWrite(0x00020100, std::vector<uint8_t>(40, 0xA5)));
        },
        place);
    results.push_back(board.EcCommand(0x3FFF, std::nullopt, std::vector<uint8_t>(20)));
    board.AfterStep();

    ASSERT_EQ(results.size(), 5u);
    for (const CommandResult &result : results) {
      EXPECT_EQ(result.status, EFI_SUCCESS);
    }
    EXPECT_EQ(board.trace().OfKind("ec_request").size(), 6u);
    EXPECT_TRUE(board.trace().OfKind("fault").empty()) << board.trace().OfKind("fault")[0];
    EXPECT_EQ(board.firmware().PoolAllocations(), allocations);
    EXPECT_EQ(board.firmware().PoolOutstanding(), outstanding);
  }
}

// Without its bus context (its allocation failed at start-up) the driver still
// publishes the service, and every exchange fails without touching the bus.
TEST(EcPool, NoBusContextMeansDeviceErrorWithoutBusTraffic) {
  BoardConfig config;
  config.poolFail = {1}; // the first allocation of start-up is the EC bus context
  Board board(config);
  board.Boot();

  EXPECT_EQ(board.EcCommand(0x3E01, std::nullopt, Bytes("EEEE")).status, EFI_DEVICE_ERROR);
  board.AfterStep();
  EXPECT_TRUE(board.trace().OfKind("i2c").empty());
}

} // namespace
} // namespace vb
