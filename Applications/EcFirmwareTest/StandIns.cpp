/** @file
  The platform's protocols as the driver finds them on a board: clock and
  reset with their numbered calls, the register-write recording, the platform
  configuration record, and the EC bus's I2C master. Each stand-in notes what
  it was asked in gStandInLog and answers success.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Clock.h>
#include <Protocol/DevicePath.h>
#include <Protocol/I2cMaster.h>
#include <Protocol/MmioRecord.h>
#include <Protocol/PlatformConfig.h>
#include <Protocol/TeldraReset.h>

STAND_IN_LOG gStandInLog;

namespace {

EFI_STATUS EFIAPI ClockEnable(IN UINT32 ClockNumber) {
  gStandInLog.ClockCalls++;
  gStandInLog.Clock = ClockNumber;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ClockDisable(IN UINT32) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ResetAssert(IN UINT32) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ResetDeassert(IN UINT32 ResetNumber) {
  gStandInLog.ResetCalls++;
  gStandInLog.Reset = ResetNumber;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Record(IN MMIO_RECORD_PROTOCOL *, IN UINTN Operation, IN UINTN Width,
                         IN UINTN Address, IN UINTN Operand, IN VOID *Value) {
  UINTN Index = gStandInLog.RecordCount++;
  if (Index >= STAND_IN_MAX_RECORDS) {
    return EFI_SUCCESS;
  }
  RECORDED_ACCESS &Access = gStandInLog.Records[Index];
  Access.Operation = Operation;
  Access.Width = Width;
  Access.Address = Address;
  // The pointers are valid for the call only: keep the values.
  Access.Operand =
      Operation == MMIO_RECORD_OPERATION_RMW ? *reinterpret_cast<UINT32 *>(Operand) : Operand;
  Access.Value = *static_cast<UINT32 *>(Value);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetBusFrequency(IN CONST EFI_I2C_MASTER_PROTOCOL *, IN OUT UINTN *BusClockHertz) {
  gStandInLog.FrequencyCalls++;
  gStandInLog.FrequencyAsked = *BusClockHertz;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MasterReset(IN CONST EFI_I2C_MASTER_PROTOCOL *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StartRequest(IN CONST EFI_I2C_MASTER_PROTOCOL *, IN UINTN,
                               IN EFI_I2C_REQUEST_PACKET *, IN EFI_EVENT, OUT EFI_STATUS *) {
  return EFI_UNSUPPORTED;
}

CLOCK_PROTOCOL mClock = {ClockEnable, ClockDisable};
RESET_PROTOCOL mReset = {ResetAssert, ResetDeassert};
MMIO_RECORD_PROTOCOL mRecord = {Record};

// The packed configuration record: only the EC bus frequency is filled in.
UINT8 mConfigData[PLATFORM_CONFIG_EC_BUS_FREQUENCY_OFFSET + 4] = {};
PLATFORM_CONFIG_PROTOCOL mConfig = {NULL, mConfigData};

CONST EFI_I2C_CONTROLLER_CAPABILITIES mCapabilities = {sizeof(EFI_I2C_CONTROLLER_CAPABILITIES), 32,
                                                       32, 64};
EFI_I2C_MASTER_PROTOCOL mMaster = {SetBusFrequency, MasterReset, StartRequest, &mCapabilities};

// A vendor hardware node with the platform's I2C controller GUID, whose data
// byte 8 (node byte 28) names the controller, then the end node.
#pragma pack(push, 1)
struct EC_BUS_DEVICE_PATH {
  VENDOR_DEVICE_PATH Vendor;
  UINT8 VendorData[9];
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(__builtin_offsetof(EC_BUS_DEVICE_PATH, VendorData) + 8 == 28, "controller byte");

EC_BUS_DEVICE_PATH mEcBusPath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH) + 9, 0}},
     {0x7E1C5B3A, 0x9042, 0x114D, {0xA1, 0x6C, 0x2E, 0x0B, 0x9F, 0x13, 0x57, 0xC8}}},
    {0, 0, 0, 0, 0, 0, 0, 0, EC_BUS_CONTROLLER},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}},
};

EFI_STATUS Install(IN EFI_GUID *Protocol, IN VOID *Interface, IN OUT EFI_HANDLE *Handle) {
  return gBS->InstallProtocolInterface(Handle, Protocol, EFI_NATIVE_INTERFACE, Interface);
}

} // namespace

EFI_STATUS EFIAPI InstallPlatformStandIns(VOID) {
  CONST UINT32 Frequency = EC_TEST_BUS_HZ;
  for (UINTN Byte = 0; Byte < 4; Byte++) {
    mConfigData[PLATFORM_CONFIG_EC_BUS_FREQUENCY_OFFSET + Byte] = (UINT8)(Frequency >> (8 * Byte));
  }
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = Install(&gClockProtocolGuid, &mClock, &Handle);
  if (!EFI_ERROR(Status)) {
    Status = Install(&gTeldraResetProtocolGuid, &mReset, &Handle);
  }
  if (!EFI_ERROR(Status)) {
    Status = Install(&gMmioRecordProtocolGuid, &mRecord, &Handle);
  }
  if (!EFI_ERROR(Status)) {
    Status = Install(&gPlatformConfigProtocolGuid, &mConfig, &Handle);
  }
  return Status;
}

EFI_STATUS EFIAPI InstallEcBusMaster(OUT EFI_HANDLE *Handle) {
  *Handle = NULL;
  EFI_STATUS Status = Install(&gEfiDevicePathProtocolGuid, &mEcBusPath, Handle);
  if (!EFI_ERROR(Status)) {
    Status = Install(&gEfiI2cMasterProtocolGuid, &mMaster, Handle);
  }
  return Status;
}
