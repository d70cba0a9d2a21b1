// SPDX-License-Identifier: BSD-2-Clause-Patent
// Publication of the EC service on the I2C master handles whose device path
// names controller 6: which handles get it, the bus frequency each master is
// asked for, and the status the entry returns.
#include "Board/Board.h"
#include "Core/Hex.h"
#include "Firmware/FirmwareCore.h"

#include <gtest/gtest.h>

#include <Protocol/EcPlatform.h>
#include <Protocol/I2cMaster.h>
#include <Uefi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

std::vector<uint8_t> Concat(std::vector<uint8_t> head, const std::vector<uint8_t> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A vendor hardware node of 24 bytes, too short to hold the controller byte,
// followed by a node whose bytes put a 6 at byte 28 of the path.
std::vector<uint8_t> ShortVendorNodePath() {
  std::vector<uint8_t> first(24, 0);
  first[0] = 1;
  first[1] = 4;
  first[2] = 24;
  std::vector<uint8_t> second(29, 6);
  second[0] = 1;
  second[1] = 4;
  second[2] = 29;
  second[3] = 0;
  return Concat(Concat(first, second), {0x7F, 0xFF, 0x04, 0x00});
}

I2cMasterConfig Master(std::optional<std::vector<uint8_t>> path, Status install = EFI_SUCCESS,
                       Status setFrequency = EFI_SUCCESS) {
  return I2cMasterConfig{std::move(path), setFrequency, install};
}

I2cMasterConfig Controller(uint8_t controller) {
  return Master(VendorI2cDevicePath(controller));
}

// Handle numbers of the I2C master handles, in database order.
std::vector<uint64_t> MasterHandles(Board &board) {
  EFI_BOOT_SERVICES *bs = board.firmware().BootServices();
  UINTN count = 0;
  EFI_HANDLE *buffer = nullptr;
  std::vector<uint64_t> numbers;
  if (bs->LocateHandleBuffer(ByProtocol, &gEfiI2cMasterProtocolGuid, nullptr, &count, &buffer) ==
      EFI_SUCCESS) {
    for (UINTN i = 0; i < count; i++) {
      numbers.push_back(board.firmware().HandleNumber(buffer[i]));
    }
    bs->FreePool(buffer);
  }
  return numbers;
}

// Without an I2C master handle the driver's dependency expression never
// holds. A platform that names it in the a-priori list of a firmware volume
// has it started all the same, and the entry must then fail cleanly.
void StartedWhateverItNeeds(BoardConfig &config) {
  if (config.i2cMasters.empty()) {
    config.dispatch = {{{}, PlatformDriverNames(config)}, {{kDriverImageName}, {}}};
  }
}

// Asked for what the previous master wrote back.
constexpr uint64_t kCarriedOver = 0;

struct EntryCase {
  const char *name;
  std::vector<I2cMasterConfig> masters;
  std::optional<uint32_t> configFrequency;
  Status boot;
  std::vector<size_t> installedOn;      // indices into masters
  std::vector<uint64_t> frequencyAsked; // hz of each set_bus_frequency, in order
};

const EntryCase kEntries[] = {
    {"OneMatchingHandle", {Controller(6)}, std::nullopt, EFI_SUCCESS, {0}, {100000}},
    {"OtherController", {Controller(5)}, std::nullopt, EFI_SUCCESS, {}, {}},
    {"NoHandles", {}, std::nullopt, EFI_NOT_FOUND, {}, {}},
    {"ConfiguredFrequencyOnEveryHandle",
     {Controller(6), Controller(6)},
     400000,
     EFI_SUCCESS,
     {0, 1},
     {400000, 400000}},
    {"FirstNodeOfAnotherType",
     {Master(Concat({0x02, 0x01, 0x04, 0x00}, VendorI2cDevicePath(6)))},
     std::nullopt,
     EFI_SUCCESS,
     {},
     {}},
    // Too short to hold a controller byte: byte 28 belongs to the next node.
    {"ShortVendorNode", {Master(ShortVendorNodePath())}, std::nullopt, EFI_SUCCESS, {}, {}},
    {"LastHandleDoesNotMatch",
     {Controller(6), Controller(3)},
     std::nullopt,
     EFI_SUCCESS,
     {0},
     {100000}},
    {"OnlyHandleHasNoDevicePath", {Master(std::nullopt)}, std::nullopt, EFI_UNSUPPORTED, {}, {}},
    // Once installed, the image must stay loaded: a later failure is not returned.
    {"LastHandleHasNoDevicePath",
     {Controller(6), Master(std::nullopt)},
     std::nullopt,
     EFI_SUCCESS,
     {0},
     {100000}},
    {"LaterInstallFails",
     {Controller(6), Master(VendorI2cDevicePath(6), EFI_OUT_OF_RESOURCES)},
     std::nullopt,
     EFI_SUCCESS,
     {0},
     {100000, kCarriedOver}},
    {"OnlyInstallFails",
     {Master(VendorI2cDevicePath(6), EFI_OUT_OF_RESOURCES)},
     std::nullopt,
     EFI_OUT_OF_RESOURCES,
     {},
     {100000}},
    {"SetBusFrequencyFails",
     {Master(VendorI2cDevicePath(6), EFI_SUCCESS, EFI_DEVICE_ERROR)},
     std::nullopt,
     EFI_SUCCESS,
     {0},
     {100000}},
};

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, InstallsOnMatchingHandles) {
  const EntryCase &c = GetParam();
  BoardConfig config;
  config.i2cMasters = c.masters;
  config.platformConfigEcBusFrequency = c.configFrequency;
  StartedWhateverItNeeds(config);
  Board board(config);

  EXPECT_EQ(board.Boot(), c.boot);

  const std::vector<uint64_t> handles = MasterHandles(board);
  ASSERT_EQ(handles.size(), c.masters.size());
  std::vector<size_t> installedOn;
  for (const auto &event : board.trace().OfKind("install")) {
    EXPECT_EQ(event["guid"], "1422C857-10C5-43C5-AB6D-47155AD13DC5");
    if (event["status"] == "EFI_SUCCESS") {
      const auto found = std::find(handles.begin(), handles.end(), event["handle"].get<uint64_t>());
      ASSERT_NE(found, handles.end());
      installedOn.push_back(static_cast<size_t>(found - handles.begin()));
    }
  }
  EXPECT_EQ(installedOn, c.installedOn);
  auto requests = board.trace().OfKind("set_bus_frequency");
  ASSERT_EQ(requests.size(), c.frequencyAsked.size());
  for (size_t i = 0; i < requests.size(); i++) {
    const uint64_t expected = c.frequencyAsked[i] == kCarriedOver
                                  ? requests[i - 1]["result_hz"].get<uint64_t>()
                                  : c.frequencyAsked[i];
    EXPECT_EQ(requests[i]["hz"].get<uint64_t>(), expected) << "request " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EcEntry, Entry, ::testing::ValuesIn(kEntries),
                         [](const auto &info) { return std::string(info.param.name); });

// One record on both handles, naming the later one; the frequency the first
// master achieved is what the second is asked for.
TEST(EcEntry, TwoMatchingHandlesShareTheRecord) {
  BoardConfig config;
  config.i2cMasters = {Controller(6), Controller(6)};
  Board board(config);
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);

  auto *record =
      static_cast<EC_PLATFORM_PROTOCOL *>(board.firmware().FindProtocol(gEcPlatformProtocolGuid));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Signature, 0x45435001u);
  EXPECT_EQ(board.firmware().HandleNumber(record->ControllerHandle), MasterHandles(board)[1]);
  auto requests = board.trace().OfKind("set_bus_frequency");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["hz"], requests[0]["result_hz"]);

  // The handle buffer is freed: only the EC bus context stays.
  EXPECT_EQ(board.firmware().PoolOutstanding(), 1u);
}

// Firmware unloads an image whose entry fails. Before that the driver closes
// every event it created and frees its bus context, so nothing outside the
// image points into it: ExitBootServices then calls nothing in it (a call into
// the unloaded image would be a fault and fail the test).
TEST(EcEntry, FailedStartLeavesNothingBehind) {
  struct Case {
    const char *name;
    std::vector<I2cMasterConfig> masters;
    std::vector<uint64_t> poolFail;
    Status boot;
  };
  const Case cases[] = {
      {"NoHandles", {}, {}, EFI_NOT_FOUND},
      {"InstallRefused",
       {Master(VendorI2cDevicePath(6), EFI_OUT_OF_RESOURCES)},
       {},
       EFI_OUT_OF_RESOURCES},
      {"NoDevicePath", {Master(std::nullopt)}, {}, EFI_UNSUPPORTED},
      {"NoHandleBuffer", {Controller(6)}, {2}, EFI_OUT_OF_RESOURCES},
      {"NoBusContextEither", {}, {1}, EFI_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BoardConfig config;
    config.i2cMasters = c.masters;
    config.poolFail = c.poolFail;
    StartedWhateverItNeeds(config);
    Board board(config);
    ASSERT_EQ(board.Boot(), c.boot);
    EXPECT_EQ(board.firmware().OpenEvents(), 0u);
    EXPECT_EQ(board.firmware().PoolOutstanding(), 0u);
    board.ExitBootServices();
    EXPECT_EQ(board.trace().OfKind("ebs").size(), 1u);
  }

  // A start that succeeds keeps its events: the pool's two, the recording's
  // and the bus access's.
  Board healthy(BoardConfig{});
  ASSERT_EQ(healthy.Boot(), EFI_SUCCESS);
  EXPECT_EQ(healthy.firmware().OpenEvents(), 4u);
}

} // namespace
} // namespace vb
