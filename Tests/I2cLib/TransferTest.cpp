// SPDX-License-Identifier: BSD-2-Clause-Patent
// Bus access: the raised task priority before ExitBootServices, the hardware
// mutex (or none) after it, and the transfer's status passed through.
#include "EngineFixture.h"

#include "Devices/HwMutexBlock.h"
#include "Firmware/FirmwareCore.h"

#include <AutoGen.h>
#include <Library/DebugLib.h>

namespace vb {
namespace {

// Any nonzero owner will do: the guarded test expects it as the value of the mutex write that
// takes the lock, and MutexWithOwnerZeroRefusesTheBus shows that owner 0 is refused outright.
constexpr uint8_t kMutex = 0x2A;
constexpr uint8_t kOwner = 0x5A;

class TransferTest : public EngineFixture {
public:
  // I2cExitBootServicesNotify and the ExitBootServices calls below set this global; without the
  // reset, later tests would run on the after-ExitBootServices path.
  void TearDown() override { gI2cAfterExitBootServices = FALSE; }

  EFI_STATUS Transfer(Packet &packet) {
    // The trace length is marked first, so EventsSince(..., mark) in each test sees only what this
    // transfer caused.
    mark = board.trace().Events().size();
    return I2cTransfer(&context, kSlave, packet.get());
  }

  bool ControllerTouched() {
    for (const auto &access : Accesses()) {
      // Any access inside one controller's window, from kEngineBase up to but not including
      // kEngineBase + kI2cStride, counts as using the bus.
      if (access.addr >= kEngineBase && access.addr < kEngineBase + kI2cStride) {
        return true;
      }
    }
    return false;
  }

  Packet okPacket() {
    Packet packet;
    packet.Write({0x10, 0x01});
    return packet;
  }
};

TEST_F(TransferTest, BeforeExitBootServicesRunsAtNotifyAndRestores) {
  // Both outcomes are run so the priority is shown restored on the failing path as well.
  for (bool nack : {false, true}) {
    SCOPED_TRACE(nack ? "no response" : "success");
    slave.nackAddress = nack;
    Packet packet = okPacket();
    const EFI_TPL before = board.firmware().CurrentTpl();

    EXPECT_EQ(Transfer(packet), nack ? EFI_NO_RESPONSE : EFI_SUCCESS);

    auto tpl = EventsSince(board, "tpl", mark);
    // Exactly one raise to TPL_NOTIFY and one restore to the level read before the call; a second
    // raise or a missing restore fails here.
    ASSERT_EQ(tpl.size(), 2u);
    EXPECT_EQ(tpl[0]["op"], "raise");
    EXPECT_EQ(tpl[0]["to"], TPL_NOTIFY);
    EXPECT_EQ(tpl[1]["op"], "restore");
    EXPECT_EQ(tpl[1]["to"], before);
    EXPECT_EQ(board.firmware().CurrentTpl(), before);
    EXPECT_TRUE(EventsSince(board, "mutex", mark).empty());
  }
}

TEST_F(TransferTest, NoContextOrUnsoundPacketTakesNothing) {
  Packet packet = okPacket();
  // Set by hand, because I2cTransfer is called here without the Transfer helper.
  mark = board.trace().Events().size();
  EXPECT_EQ(I2cTransfer(nullptr, kSlave, packet.get()), EFI_DEVICE_ERROR);
  Packet empty;
  EXPECT_EQ(I2cTransfer(&context, kSlave, empty.get()), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(EventsSince(board, "tpl", mark).empty());
  // Both refusals return before the priority is raised or the controller is touched.
  EXPECT_TRUE(Accesses().empty());
}

TEST_F(TransferTest, AfterExitBootServicesWithoutMutexTouchesNeitherTplNorMutex) {
  // Called directly, with null event and context, to switch to the after-ExitBootServices path.
  I2cExitBootServicesNotify(nullptr, nullptr);
  for (bool nack : {false, true}) {
    slave.nackAddress = nack;
    Packet packet = okPacket();
    EXPECT_EQ(Transfer(packet), nack ? EFI_NO_RESPONSE : EFI_SUCCESS);
    // With no MutexId assigned, the transfer runs with no priority change and no mutex traffic.
    EXPECT_TRUE(EventsSince(board, "tpl", mark).empty());
    EXPECT_TRUE(EventsSince(board, "mutex", mark).empty());
  }
}

TEST_F(TransferTest, AfterExitBootServicesTheMutexGuardsTheTransfer) {
  I2cExitBootServicesNotify(nullptr, nullptr);
  context.MutexId = kMutex;
  context.MutexOwner = kOwner;
  for (bool nack : {false, true}) {
    SCOPED_TRACE(nack ? "no response" : "success");
    slave.nackAddress = nack;
    Packet packet = okPacket();

    EXPECT_EQ(Transfer(packet), nack ? EFI_NO_RESPONSE : EFI_SUCCESS);

    EXPECT_TRUE(EventsSince(board, "tpl", mark).empty());
    EXPECT_EQ(board.hwMutex().Holder(kMutex), 0) << "released after the transfer";
    auto mutex = EventsSince(board, "mutex", mark);
    // Event 0 is the first look, 1 the write of the owner, and 2 its read-back that shows the lock
    // taken; the second to last is the releasing write.
    ASSERT_GE(mutex.size(), 6u);
    EXPECT_EQ(mutex[1]["op"], "w");
    EXPECT_EQ(mutex[1]["value"], Hex(kOwner, 2));
    EXPECT_EQ(mutex[mutex.size() - 2]["op"], "w");
    // The bus is used only between taking and giving back the mutex.
    const uint64_t taken = mutex[2]["t"];
    const uint64_t released = mutex[mutex.size() - 2]["t"];
    for (const auto &event : EventsSince(board, "mmio", mark)) {
      const uint64_t addr = std::stoull(event["addr"].get<std::string>(), nullptr, 16);
      if (addr >= kEngineBase && addr < kEngineBase + kI2cStride) {
        EXPECT_GT(event["t"].get<uint64_t>(), taken);
        EXPECT_LT(event["t"].get<uint64_t>(), released);
      }
    }
  }
}

TEST_F(TransferTest, MutexNeverTakenLeavesTheBusAlone) {
  I2cExitBootServicesNotify(nullptr, nullptr);
  context.MutexId = kMutex;
  context.MutexOwner = kOwner;
  // Another domain holds the mutex as owner 0x33 and, as the last check shows, never lets it go.
  board.MutexTakenByOtherDomain(kMutex, 0x33, std::nullopt);
  Packet packet = okPacket();

  EXPECT_EQ(Transfer(packet), EFI_TIMEOUT);

  EXPECT_EQ(Lines(),
            std::vector<std::string>{"HwMutexLock: mutex ID 0x2A fail to be locked by AP\r\n"});
  EXPECT_FALSE(ControllerTouched());
  // One look, then 1,000 writes each read back; no release follows.
  EXPECT_EQ(EventsSince(board, "mutex", mark).size(), 1u + 2 * 1000);
  EXPECT_EQ(board.hwMutex().Holder(kMutex), 0x33);
}

// Owner 0 is what a free mutex reads, so no lock could be told from none:
// the bus is refused rather than used unguarded.
TEST_F(TransferTest, MutexWithOwnerZeroRefusesTheBus) {
  I2cExitBootServicesNotify(nullptr, nullptr);
  context.MutexId = kMutex;
  context.MutexOwner = 0;
  Packet packet = okPacket();

  // The transfer is refused before any mutex, priority or controller access, and no line is
  // logged.
  EXPECT_EQ(Transfer(packet), EFI_DEVICE_ERROR);

  EXPECT_TRUE(EventsSince(board, "mutex", mark).empty());
  EXPECT_TRUE(EventsSince(board, "tpl", mark).empty());
  EXPECT_FALSE(ControllerTouched());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(TransferTest, ConstructorRegistersTheSwitchToTheMutex) {
  ASSERT_EQ(I2cLibConstructor(), EFI_SUCCESS);
  // The constructor leaves an event open that ExitBootServices signals, and that signal sets the
  // flag.
  EXPECT_NE(gI2cExitBootServicesEvent, nullptr);
  EXPECT_FALSE(gI2cAfterExitBootServices);
  board.firmware().ExitBootServices({});
  EXPECT_TRUE(gI2cAfterExitBootServices);
}

TEST_F(TransferTest, DestructorWithdrawsTheSwitch) {
  ASSERT_EQ(I2cLibConstructor(), EFI_SUCCESS);
  EXPECT_EQ(I2cLibDestructor(nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gI2cExitBootServicesEvent, nullptr);
  // No event is left open, so the later ExitBootServices leaves the flag FALSE.
  EXPECT_EQ(board.firmware().OpenEvents(), 0u);
  board.firmware().ExitBootServices({});
  EXPECT_FALSE(gI2cAfterExitBootServices);
}

} // namespace
} // namespace vb
