/** @file
  Private declarations of the firmware test application: it plays the platform
  around EcPlatformDxe in real firmware (stand-in protocols, the EC bus's I2C
  master handle, the PCD flag), has the firmware load and start the driver,
  checks what the driver did, runs ExitBootServices and calls the driver after
  it. Every result goes straight to the console UART, so reporting keeps
  working once boot services are gone.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef EC_FIRMWARE_TEST_H_
#define EC_FIRMWARE_TEST_H_

#include <Uefi.h>
#include <Protocol/EcPlatform.h>

// The EC bus controller of this board profile.
#define EC_BUS_CONTROLLER 6
#define EC_BUS_BASE       ((UINTN)(EC_I2C_FIRST_BASE) + EC_BUS_CONTROLLER * (UINTN)(EC_I2C_BASE_STRIDE))

// The frequency the platform configuration stand-in gives the EC bus.
#define EC_TEST_BUS_HZ 400000

extern EFI_HANDLE gImageHandle;

//
// Reporting.
//
VOID EFIAPI Check(IN BOOLEAN Passed, IN CONST CHAR8 *Format, ...);
VOID EFIAPI Note(IN CONST CHAR8 *Format, ...);
// Prints the summary line and powers the machine off.
[[noreturn]] VOID EFIAPI Finish(IN CONST CHAR8 *Run);

//
// The platform's stand-ins and what the driver asked of them.
//
typedef struct {
  UINTN Operation;
  UINTN Width;
  UINTN Address;
  UINTN Operand; // the count of a write; the OR value of a read-modify-write
  UINT32 Value;  // the value written; the AND value of a read-modify-write
} RECORDED_ACCESS;

#define STAND_IN_MAX_RECORDS 16

typedef struct {
  UINTN ClockCalls;
  UINT32 Clock;
  UINTN ResetCalls;
  UINT32 Reset;
  UINTN RecordCount; // all records, also those past the kept ones
  RECORDED_ACCESS Records[STAND_IN_MAX_RECORDS];
  UINTN FrequencyCalls;
  UINTN FrequencyAsked;
  UINTN FlagReads;
  UINTN FlagWrites;
  BOOLEAN EcBusInitialized; // PcdEcBusInitialized as the stand-in holds it
} STAND_IN_LOG;

extern STAND_IN_LOG gStandInLog;

// Clock, reset, register-write recording and platform configuration.
EFI_STATUS EFIAPI InstallPlatformStandIns(VOID);
// A new handle with an I2C master whose device path names the EC bus controller.
EFI_STATUS EFIAPI InstallEcBusMaster(OUT EFI_HANDLE *Handle);
// Has the firmware's PCD protocol answer PcdEcBusInitialized, which its
// database does not hold, from the stand-in log; other calls pass through.
EFI_STATUS EFIAPI AnswerEcBusFlag(VOID);

//
// Raises and restores of the task priority level made from inside an image,
// seen by wrapping the boot services' RaiseTPL and RestoreTPL.
//
typedef struct {
  UINTN Raises;
  EFI_TPL Raised; // the level of the last raise
  UINTN Restores;
  EFI_TPL Restored; // the level of the last restore
} TPL_PROBE;

VOID EFIAPI TplProbeStart(IN CONST VOID *ImageBase, IN UINT64 ImageSize);
TPL_PROBE EFIAPI TplProbeTake(VOID); // what was seen since the start or the last take
VOID EFIAPI TplProbeStop(VOID);

//
// EcTool against the started driver: each of its commands run as the Shell
// runs it, failing on this bus without an EC with the driver's status.
//
VOID EFIAPI RunEcTool(VOID);

//
// Firmware services.
//
// The run to make: the first word of \EcFirmwareTest.run on the volume this
// application came from.
EFI_STATUS EFIAPI ReadRunName(OUT CHAR8 *Name, IN UINTN Size);
// Loads \EcPlatformDxe.efi from that volume with the firmware's own loader.
EFI_STATUS EFIAPI LoadDriver(OUT EFI_HANDLE *Driver);
// Loads another image from that volume, such as L"\\EcTool.efi".
EFI_STATUS EFIAPI LoadImageFile(IN CONST CHAR16 *FileName, OUT EFI_HANDLE *Image);
// GetMemoryMap and ExitBootServices, again while the map key goes stale.
EFI_STATUS EFIAPI ExitBootServicesWithRetry(VOID);

#endif // EC_FIRMWARE_TEST_H_
