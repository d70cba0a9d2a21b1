// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's protocols as the driver reaches them: through the boot
// services table of a board built from a configuration.
#include "BoardFixture.h"
#include "Firmware/FirmwareCore.h"

#include <Guid/PlatformTokenSpace.h>
#include <Protocol/Clock.h>
#include <Protocol/DevicePath.h>
#include <Protocol/I2cMaster.h>
#include <Protocol/MmioRecord.h>
#include <Protocol/PiPcd.h>
#include <Protocol/PlatformConfig.h>
#include <Protocol/TeldraReset.h>

#include <gtest/gtest.h>

#include <cstring>

namespace vb {
namespace {

// Deliberately not the platform's GUID. It serves as a foreign token space for the PCD lookups, as
// an unknown protocol GUID in Locate, and as the protocol of the refused install. It is not const
// because Locate and the protocol calls take it through non-const pointers.
EFI_GUID kOtherSpace = {0xCAFE0001, 0x0002, 0x0003, {0, 1, 2, 3, 4, 5, 6, 7}};

// The platform's drivers dispatched, without the driver image.
class PlatformProtocolsTest : public BoardFixture {
protected:
  // Every call dispatches the platform again before handing out the table. board() builds the
  // board from `config` on first use, so a test must change `config` before its first call here.
  EFI_BOOT_SERVICES *bs() {
    board().DispatchPlatform();
    return board().firmware().BootServices();
  }
  // Checks the status against `expected` and returns whatever pointer LocateProtocol wrote, or
  // nullptr if it wrote none. A wrong status is a non-fatal failure, so callers still get a
  // pointer to test.
  template <typename T> T *Locate(EFI_GUID &guid, EFI_STATUS expected = EFI_SUCCESS) {
    VOID *found = nullptr;
    EXPECT_EQ(bs()->LocateProtocol(&guid, nullptr, &found), expected);
    return static_cast<T *>(found);
  }
};

TEST_F(PlatformProtocolsTest, PcdHoldsTheBusFlagAndAnswersUnknownTokensAsADatabase) {
  auto *pcd = Locate<EFI_PCD_PROTOCOL>(gEfiPcdProtocolGuid);
  ASSERT_NE(pcd, nullptr);
  // Under the default configuration the flag starts FALSE.
  EXPECT_FALSE(pcd->GetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED));
  EXPECT_EQ(pcd->SetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, TRUE),
            EFI_SUCCESS);
  EXPECT_TRUE(pcd->GetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED));
  // The flag is a boolean token, so its size is one byte.
  EXPECT_EQ(pcd->GetSize(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED), 1u);

  // Unknown tokens, and the flag looked up in another token space.
  EXPECT_FALSE(pcd->GetBool(&gPlatformTokenSpaceGuid, 0x161));
  // 0x161 is the token just past the flag (0x160, as the first event shows), and the database does
  // not know it. Getting it answers FALSE; setting it answers EFI_NOT_FOUND.
  EXPECT_EQ(pcd->SetBool(&gPlatformTokenSpaceGuid, 0x161, TRUE), EFI_NOT_FOUND);
  EXPECT_FALSE(pcd->GetBool(&kOtherSpace, PLATFORM_TOKEN_EC_BUS_INITIALIZED));
  EXPECT_EQ(pcd->SetBool(&kOtherSpace, PLATFORM_TOKEN_EC_BUS_INITIALIZED, TRUE), EFI_NOT_FOUND);
  // Unknown tokens and foreign token spaces are ordinary database answers, so none of them raised
  // a "model" event.
  EXPECT_TRUE(board().trace().OfKind("model").empty());
  // The wrong width is misuse and changes nothing.
  EXPECT_EQ(pcd->Set32(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, 0),
            EFI_INVALID_PARAMETER);
  // Reading a boolean token as 32 bits is refused too and answers 0. Together with the Set32
  // above, that makes the two model events counted next.
  EXPECT_EQ(pcd->Get32(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED), 0u);
  EXPECT_EQ(Events("model").size(), 2u);
  // The refused Set32 left the flag as the SetBool earlier made it.
  EXPECT_TRUE(pcd->GetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED));

  auto pcdEvents = Events("pcd");
  // The indexes checked below fit only if GetSize leaves no pcd event. Then index 4 is the refused
  // set of 0x161, index 5 is the get in kOtherSpace, and the width misuses and the last get make
  // up the ten.
  ASSERT_EQ(pcdEvents.size(), 10u);
  // The line is compared from "op" onward, which skips the fields before it.
  EXPECT_EQ(Trace::Line(pcdEvents[0]).substr(Trace::Line(pcdEvents[0]).find("\"op\"")),
            R"("op":"get","token":"0x0160","value":false})");
  EXPECT_EQ(pcdEvents[1]["op"], "set");
  EXPECT_EQ(pcdEvents[1]["value"], true);
  // A successful set carries no status field; the failed set at index 4 does.
  EXPECT_FALSE(pcdEvents[1].contains("status"));
  EXPECT_EQ(pcdEvents[4]["status"], "EFI_NOT_FOUND");
  EXPECT_EQ(pcdEvents[5]["guid"], GuidText(kOtherSpace));

  // The database lists its one token.
  UINTN token = 0;
  // Starting from token 0 yields the first token, the flag. Asking past it gives EFI_NOT_FOUND and
  // sets the token back to 0.
  EXPECT_EQ(pcd->GetNextToken(&gPlatformTokenSpaceGuid, &token), EFI_SUCCESS);
  EXPECT_EQ(token, static_cast<UINTN>(PLATFORM_TOKEN_EC_BUS_INITIALIZED));
  EXPECT_EQ(pcd->GetNextToken(&gPlatformTokenSpaceGuid, &token), EFI_NOT_FOUND);
  EXPECT_EQ(token, 0u);
}

TEST_F(PlatformProtocolsTest, PcdCallbacksSeeEachSet) {
  // Static, because the callback is a capture-less lambda converted to a function pointer and can
  // reach only statics.
  static int calls;
  static BOOLEAN seen;
  calls = 0;
  auto callback = [](EFI_GUID *, UINTN, VOID *data, UINTN size) {
    calls++;
    // A size other than 1 stores 0xFF, so a callback handed the wrong size cannot pass as TRUE.
    seen = size == 1 ? *static_cast<BOOLEAN *>(data) : 0xFF;
  };
  auto *pcd = Locate<EFI_PCD_PROTOCOL>(gEfiPcdProtocolGuid);
  // A callback cannot be registered on a token the database does not hold.
  EXPECT_EQ(pcd->CallbackOnSet(&gPlatformTokenSpaceGuid, 0x161, callback), EFI_NOT_FOUND);
  EXPECT_EQ(
      pcd->CallbackOnSet(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, callback),
      EFI_SUCCESS);
  pcd->SetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, TRUE);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, TRUE);
  EXPECT_EQ(
      pcd->CancelCallback(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, callback),
      EFI_SUCCESS);
  // After CancelCallback, this set must not reach the callback, so the count stays at 1.
  pcd->SetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, FALSE);
  EXPECT_EQ(calls, 1);
}

TEST_F(PlatformProtocolsTest, PcdStartsFromTheBoardAndCanBeAbsent) {
  // Set before Locate, whose bs() builds the fixture's board from `config`.
  config.pcdEcBusInitialized = true;
  auto *pcd = Locate<EFI_PCD_PROTOCOL>(gEfiPcdProtocolGuid);
  EXPECT_TRUE(pcd->GetBool(&gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED));

  BoardConfig none;
  // With no starting value the PCD protocol is not installed at all. A separate Board is needed
  // because the fixture's board is already built.
  none.pcdEcBusInitialized = std::nullopt;
  Board bare(none);
  bare.DispatchPlatform();
  VOID *found = nullptr;
  EXPECT_EQ(bare.firmware().BootServices()->LocateProtocol(&gEfiPcdProtocolGuid, nullptr, &found),
            EFI_NOT_FOUND);
}

TEST_F(PlatformProtocolsTest, ClockAndResetCallsAreEvents) {
  auto *clock = Locate<CLOCK_PROTOCOL>(gClockProtocolGuid);
  auto *reset = Locate<RESET_PROTOCOL>(gTeldraResetProtocolGuid);
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(clock->Enable(0x103), EFI_SUCCESS);
  EXPECT_EQ(reset->Deassert(0x218), EFI_SUCCESS);
  auto clocks = Events("clock");
  auto resets = Events("reset");
  ASSERT_EQ(clocks.size(), 1u);
  ASSERT_EQ(resets.size(), 1u);
  // Both numbers are written as four-digit hex text.
  EXPECT_EQ(clocks[0]["n"], "0x0103");
  EXPECT_EQ(resets[0]["n"], "0x0218");
  // The clock event names no operation.
  EXPECT_FALSE(clocks[0].contains("op"));

  BoardConfig without;
  without.clockProtocol = false;
  // With both flags off, neither protocol is installed on the second board.
  without.resetProtocol = false;
  Board bare(without);
  bare.DispatchPlatform();
  VOID *found = nullptr;
  EXPECT_EQ(bare.firmware().BootServices()->LocateProtocol(&gClockProtocolGuid, nullptr, &found),
            EFI_NOT_FOUND);
  EXPECT_EQ(
      bare.firmware().BootServices()->LocateProtocol(&gTeldraResetProtocolGuid, nullptr, &found),
      EFI_NOT_FOUND);
}

TEST_F(PlatformProtocolsTest, RecordDescribesBothFormsFromTheCallersCopies) {
  auto *record = Locate<MMIO_RECORD_PROTOCOL>(gMmioRecordProtocolGuid);
  ASSERT_NE(record, nullptr);
  UINT32 value = 0xFF;
  EXPECT_EQ(record->Record(record, MMIO_RECORD_OPERATION_WRITE, MMIO_RECORD_WIDTH_32, 0x0407001C, 1,
                           &value),
            EFI_SUCCESS);
  value = 0; // the record was made from the value at the time of the call
  UINT32 orValue = 0xBC0E, andValue = 0xFFFF00FF;
  // In the RMW form the count argument carries the address of the OR value, and the buffer holds
  // the AND mask. The trace shows both values.
  EXPECT_EQ(record->Record(record, MMIO_RECORD_OPERATION_RMW, MMIO_RECORD_WIDTH_32, 0x04070000,
                           reinterpret_cast<UINTN>(&orValue), &andValue),
            EFI_SUCCESS);
  auto records = Events("record");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Trace::Line(records[0]).substr(Trace::Line(records[0]).find("\"form\"")),
            R"("form":"write","addr":"0x0407001C","value":"0x000000FF","count":1})");
  EXPECT_EQ(Trace::Line(records[1]).substr(Trace::Line(records[1]).find("\"form\"")),
            R"("form":"rmw","addr":"0x04070000","or":"0x0000BC0E","and":"0xFFFF00FF"})");

  // Misuse is refused and reported, and makes no record.
  EXPECT_EQ(record->Record(record, 2, MMIO_RECORD_WIDTH_32, 0x04070000, 1, &value),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(record->Record(record, MMIO_RECORD_OPERATION_WRITE, 4, 0x04070000, 1, &value),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(record->Record(record, MMIO_RECORD_OPERATION_RMW, MMIO_RECORD_WIDTH_32, 0x04070000, 0,
                           &andValue),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Events("record").size(), 2u);
  // One model event for each of the three refused calls, and no new records.
  EXPECT_EQ(Events("model").size(), 3u);
}

TEST_F(PlatformProtocolsTest, RecordingAppearsAfterTheConfiguredUnrecordedAccesses) {
  config.mmioRecordProtocol = false; // as a scenario's {"install_after_records": 3} sets it
  config.mmioRecordInstallAfter = 3;
  // Three misses, then the fourth lookup finds it. Lookups of other GUIDs are interleaved to show
  // they do not advance the count.
  for (int miss = 1; miss <= 3; miss++) {
    SCOPED_TRACE(miss);
    Locate<MMIO_RECORD_PROTOCOL>(gMmioRecordProtocolGuid, EFI_NOT_FOUND);
    // Lookups of other protocols are not recorded accesses.
    Locate<VOID>(kOtherSpace, EFI_NOT_FOUND);
  }
  EXPECT_NE(Locate<MMIO_RECORD_PROTOCOL>(gMmioRecordProtocolGuid), nullptr);
}

TEST_F(PlatformProtocolsTest, RecordingCanBeAbsentUntilTheInstallStep) {
  config.mmioRecordProtocol = false;
  // Without an install-after count, lookups alone never make the protocol appear.
  for (int i = 0; i < 5; i++) {
    Locate<MMIO_RECORD_PROTOCOL>(gMmioRecordProtocolGuid, EFI_NOT_FOUND);
  }
  // Installs by name; an unknown name is answered false rather than failing.
  EXPECT_TRUE(board().InstallPlatformProtocol("mmio_record"));
  EXPECT_NE(Locate<MMIO_RECORD_PROTOCOL>(gMmioRecordProtocolGuid), nullptr);
  EXPECT_FALSE(board().InstallPlatformProtocol("no_such_protocol"));
}

TEST_F(PlatformProtocolsTest, ConfigurationRecordHoldsTheFrequencyUnaligned) {
  // The default configuration installs no config protocol. The fixture's board is now built, so
  // the changed config needs a new Board.
  Locate<PLATFORM_CONFIG_PROTOCOL>(gPlatformConfigProtocolGuid, EFI_NOT_FOUND);
  config.platformConfigEcBusFrequency = 0x00061A80; // 400 kHz
  Board configured(config);
  configured.DispatchPlatform();
  VOID *found = nullptr;
  ASSERT_EQ(configured.firmware().BootServices()->LocateProtocol(&gPlatformConfigProtocolGuid,
                                                                 nullptr, &found),
            EFI_SUCCESS);
  const UINT8 *record = static_cast<PLATFORM_CONFIG_PROTOCOL *>(found)->ConfigData;
  const UINT8 *field = record + PLATFORM_CONFIG_EC_BUS_FREQUENCY_OFFSET;
  // The field sits at an address that is not a multiple of four, so a reader must take it byte by
  // byte.
  EXPECT_NE(reinterpret_cast<uintptr_t>(field) % alignof(UINT32), 0u);
  // Little-endian: 0x00061A80 is stored as 80 1A 06 00.
  EXPECT_EQ(field[0], 0x80);
  EXPECT_EQ(field[1], 0x1A);
  EXPECT_EQ(field[2], 0x06);
  EXPECT_EQ(field[3], 0x00);
  EXPECT_NE(field[-1], 0x00) << "the bytes around the field are not zero";
}

class I2cMasterTest : public PlatformProtocolsTest {
protected:
  std::vector<EFI_HANDLE> Handles() {
    UINTN count = 0;
    EFI_HANDLE *buffer = nullptr;
    EXPECT_EQ(
        bs()->LocateHandleBuffer(ByProtocol, &gEfiI2cMasterProtocolGuid, nullptr, &count, &buffer),
        EFI_SUCCESS);
    // LocateHandleBuffer allocates the array. The handles are copied out before FreePool releases
    // it.
    std::vector<EFI_HANDLE> handles(buffer, buffer + count);
    bs()->FreePool(buffer);
    return handles;
  }
  EFI_I2C_MASTER_PROTOCOL *Master(EFI_HANDLE handle) {
    VOID *found = nullptr;
    EXPECT_EQ(bs()->HandleProtocol(handle, &gEfiI2cMasterProtocolGuid, &found), EFI_SUCCESS);
    return static_cast<EFI_I2C_MASTER_PROTOCOL *>(found);
  }
};

TEST_F(I2cMasterTest, HandlesCarryTheirDevicePathsInOrder) {
  std::vector<uint8_t> raw = {0x03, 0x01, 0x04, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  // Three masters, in order: a vendor path built with 5, no path, and the raw bytes as given.
  config.i2cMasters = {I2cMasterConfig{VendorI2cDevicePath(5)}, I2cMasterConfig{std::nullopt},
                       I2cMasterConfig{raw}};
  auto handles = Handles();
  ASSERT_EQ(handles.size(), 3u);
  VOID *path = nullptr;
  ASSERT_EQ(bs()->HandleProtocol(handles[0], &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
  // The test expects the 5 passed to VendorI2cDevicePath at byte 28 of the path.
  EXPECT_EQ(static_cast<UINT8 *>(path)[28], 5);
  EXPECT_EQ(std::memcmp(path, VendorI2cDevicePath(5).data(), VendorI2cDevicePath(5).size()), 0);
  // A master configured without a path has no device path protocol on its handle.
  EXPECT_EQ(bs()->HandleProtocol(handles[1], &gEfiDevicePathProtocolGuid, &path), EFI_UNSUPPORTED);
  ASSERT_EQ(bs()->HandleProtocol(handles[2], &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(path, raw.data(), raw.size()), 0);
  // Handle numbers rise in the order the masters were configured.
  EXPECT_LT(board().firmware().HandleNumber(handles[0]),
            board().firmware().HandleNumber(handles[1]));
}

TEST_F(I2cMasterTest, SetBusFrequencyWritesBackWhatTheDividersMake) {
  struct Case {
    UINTN asked;
    EFI_STATUS status;
    UINTN result;
  };
  // In every case the frequency written back is at most the one asked, e.g. 400000 becomes 395256.
  // Even a refused request writes a value back.
  const Case cases[] = {
      {400000, EFI_SUCCESS, 395256},   {100000, EFI_SUCCESS, 98814},    {50000, EFI_SUCCESS, 49677},
      {35512, EFI_SUCCESS, 35511},     {35511, EFI_UNSUPPORTED, 35511}, {0, EFI_UNSUPPORTED, 0},
      {9090910, EFI_SUCCESS, 9090909}, {9090909, EFI_SUCCESS, 4545454},
  };
  // The default configuration provides at least one master, otherwise at() would throw.
  EFI_HANDLE handle = Handles().at(0);
  EFI_I2C_MASTER_PROTOCOL *master = Master(handle);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    UINTN hz = c.asked;
    EXPECT_EQ(master->SetBusFrequency(master, &hz), c.status);
    EXPECT_EQ(hz, c.result);
    // The last such event belongs to this call. It holds the asked and resulting frequencies, the
    // handle's number and the status name.
    Event event = Events("set_bus_frequency").back();
    EXPECT_EQ(event["handle"], board().firmware().HandleNumber(handle));
    EXPECT_EQ(event["hz"], c.asked);
    EXPECT_EQ(event["result_hz"], c.result);
    EXPECT_EQ(event["status"], StatusName(c.status));
  }
}

TEST_F(I2cMasterTest, InjectedFailuresLeaveTheFrequencyAndRefuseInstalls) {
  config.i2cMasters = {
      I2cMasterConfig{VendorI2cDevicePath(6), EFI_DEVICE_ERROR, EFI_OUT_OF_RESOURCES}};
  EFI_HANDLE handle = Handles().at(0);
  EFI_I2C_MASTER_PROTOCOL *master = Master(handle);
  UINTN hz = 100000;
  EXPECT_EQ(master->SetBusFrequency(master, &hz), EFI_DEVICE_ERROR);
  // The failed call leaves hz as asked, and the event reports that value as its result.
  EXPECT_EQ(hz, 100000u);
  EXPECT_EQ(Events("set_bus_frequency").back()["result_hz"], 100000);
  static int interface;
  // `interface` only supplies an address to install; the injected status refuses it.
  EXPECT_EQ(bs()->InstallProtocolInterface(&handle, &kOtherSpace, EFI_NATIVE_INTERFACE, &interface),
            EFI_OUT_OF_RESOURCES);
}

} // namespace
} // namespace vb
