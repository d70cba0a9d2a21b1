/** @file
  The runs of the firmware test, chosen by \EcFirmwareTest.run on the boot
  volume:

  - start: the driver starts on a board with every platform protocol and the
    EC bus's I2C master; its set-up, publication and commands are checked
    before and after ExitBootServices, and EcTool runs each of its commands
    against it before.
  - no-master: no I2C master handle, so the start fails; ExitBootServices
    must then run without calling into the unloaded driver.
  - install-refused: the EC bus handle already carries the EC platform
    protocol, so the driver's install is refused and the start fails; the same
    for ExitBootServices.

  On QEMU's virt board the EC bus controller's registers are an empty virtio
  transport slot: it ignores writes and never completes a transfer, so every
  exchange with the EC fails, bounded by the driver's own time-outs.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/MmioRecord.h>

EFI_HANDLE gImageHandle;

namespace {

// A code outside the command set, and a command with a 4-byte answer that
// needs an output buffer and makes one exchange with the EC.
constexpr UINT32 EC_TEST_UNKNOWN_COMMAND = 0x3E04;
constexpr UINT32 EC_TEST_READ_COMMAND = 0x0020;

// The registers of an empty virtio transport slot.
constexpr UINT32 VIRTIO_MMIO_MAGIC = 0x74726976; // "virt"
constexpr UINTN VIRTIO_MMIO_DEVICE_ID = 0x008;

constexpr UINT8 UNTOUCHED = 0xA5;

struct EXPECTED_ACCESS {
  UINTN Operation;
  UINTN Offset;
  UINTN Operand;
  UINT32 Value;
};

// The controller's set-up, in order: dividers for 49,677 Hz, time-out, then
// the clear sequence.
constexpr EXPECTED_ACCESS mSetUp[] = {
    {MMIO_RECORD_OPERATION_RMW, 0x00, 0xBC0E, 0xFFFF00FF},
    {MMIO_RECORD_OPERATION_WRITE, 0x1C, 1, 0xFF},
    {MMIO_RECORD_OPERATION_WRITE, 0x28, 1, 0x2FF},
    {MMIO_RECORD_OPERATION_RMW, 0x00, 0x40, 0xFFFFFFEF},
    {MMIO_RECORD_OPERATION_WRITE, 0x14, 1, 0},
    {MMIO_RECORD_OPERATION_RMW, 0x10, 0, 0xFFFFFFFF},
    {MMIO_RECORD_OPERATION_RMW, 0x04, 0, 0xFFFFFFFF},
};

// Whatever sits on the EC bus handle under the EC platform protocol's GUID
// makes the driver's own install fail.
EC_PLATFORM_PROTOCOL mPlaceholder = {NULL, 0, NULL};

BOOLEAN Untouched(IN CONST UINT8 *Buffer, IN UINTN Size) {
  for (UINTN Index = 0; Index < Size; Index++) {
    if (Buffer[Index] != UNTOUCHED) {
      return FALSE;
    }
  }
  return TRUE;
}

// The run is only meaningful if nothing answers at the EC bus controller.
VOID CheckEcBusSlotIsEmpty(VOID) {
  Check(MmioRead32(EC_BUS_BASE) == VIRTIO_MMIO_MAGIC &&
            MmioRead32(EC_BUS_BASE + VIRTIO_MMIO_DEVICE_ID) == 0,
        "EC bus controller at 0x%lx is an empty virtio transport", (UINT64)EC_BUS_BASE);
}

// Stand-ins and the PCD flag; the EC bus master too unless Master is NULL.
BOOLEAN PreparePlatform(OUT EFI_HANDLE *Master OPTIONAL) {
  EFI_STATUS Status = InstallPlatformStandIns();
  Check(!EFI_ERROR(Status), "platform stand-ins installed: %r", Status);
  if (Master != NULL) {
    Status = InstallEcBusMaster(Master);
    Check(!EFI_ERROR(Status), "EC bus I2C master installed: %r", Status);
  }
  Status = AnswerEcBusFlag();
  Check(!EFI_ERROR(Status), "firmware PCD protocol wrapped for PcdEcBusInitialized: %r", Status);
  return !EFI_ERROR(Status);
}

// Loads the driver with the firmware's loader and starts it; NULL on a failed load.
EFI_LOADED_IMAGE_PROTOCOL *StartDriver(OUT EFI_STATUS *StartStatus) {
  EFI_HANDLE Driver = NULL;
  EFI_STATUS Status = LoadDriver(&Driver);
  Check(!EFI_ERROR(Status), "driver loaded by the firmware: %r", Status);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  // Where it lies, to tell a fault inside it (after an unload too) in the log.
  EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
  Status = gBS->HandleProtocol(Driver, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  Check(!EFI_ERROR(Status), "driver's loaded image protocol: %r", Status);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  Note("driver image at 0x%lx to 0x%lx", (UINT64)(UINTN)Image->ImageBase,
       (UINT64)(UINTN)Image->ImageBase + Image->ImageSize);
  *StartStatus = gBS->StartImage(Driver, NULL, NULL);
  return Image;
}

VOID CheckSetUp(VOID) {
  Check(gStandInLog.ClockCalls == 1 && gStandInLog.Clock == 0x103,
        "clock 0x103 (%d calls, last 0x%x)", (INT32)gStandInLog.ClockCalls, gStandInLog.Clock);
  Check(gStandInLog.ResetCalls == 1 && gStandInLog.Reset == 0x218,
        "reset 0x218 (%d calls, last 0x%x)", (INT32)gStandInLog.ResetCalls, gStandInLog.Reset);
  Check(gStandInLog.RecordCount == ARRAY_SIZE(mSetUp), "%d recorded set-up accesses (expected %d)",
        (INT32)gStandInLog.RecordCount, (INT32)ARRAY_SIZE(mSetUp));
  for (UINTN Index = 0; Index < ARRAY_SIZE(mSetUp) && Index < gStandInLog.RecordCount; Index++) {
    CONST RECORDED_ACCESS &Seen = gStandInLog.Records[Index];
    CONST EXPECTED_ACCESS &Want = mSetUp[Index];
    Check(Seen.Operation == Want.Operation && Seen.Width == MMIO_RECORD_WIDTH_32 &&
              Seen.Address == EC_BUS_BASE + Want.Offset && Seen.Operand == Want.Operand &&
              Seen.Value == Want.Value,
          "record %d: op %d width %d at 0x%lx, 0x%lx 0x%08x", (INT32)(Index + 1),
          (INT32)Seen.Operation, (INT32)Seen.Width, (UINT64)Seen.Address, (UINT64)Seen.Operand,
          Seen.Value);
  }
  Check(gStandInLog.EcBusInitialized && gStandInLog.FlagWrites == 1,
        "PcdEcBusInitialized set (%d reads, %d writes)", (INT32)gStandInLog.FlagReads,
        (INT32)gStandInLog.FlagWrites);
  Check(gStandInLog.FrequencyCalls == 1 && gStandInLog.FrequencyAsked == EC_TEST_BUS_HZ,
        "I2C master asked for the configured %d Hz (%d calls, last %d Hz)", EC_TEST_BUS_HZ,
        (INT32)gStandInLog.FrequencyCalls, (INT32)gStandInLog.FrequencyAsked);
}

EC_PLATFORM_PROTOCOL *CheckPublication(IN EFI_HANDLE Master) {
  EC_PLATFORM_PROTOCOL *Ec = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(Master, &gEcPlatformProtocolGuid, (VOID **)&Ec);
  Check(!EFI_ERROR(Status), "EC platform protocol on the EC bus handle: %r", Status);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  Check(Ec->Signature == EC_PLATFORM_PROTOCOL_SIGNATURE, "signature 0x%08x", Ec->Signature);
  Check(Ec->ControllerHandle == Master, "ControllerHandle is the EC bus handle");
  return Ec;
}

// The calls that must work alike before and after ExitBootServices; each is
// bounded, and none may succeed with the EC unreachable. Before
// ExitBootServices the probe watches the driver's task priority changes: the
// bus is taken at TPL_NOTIFY, and only by a command that talks to the EC.
VOID CheckCommands(IN EC_PLATFORM_PROTOCOL *Ec, IN BOOLEAN BeforeExit) {
  CONST CHAR8 *When = BeforeExit ? "before ExitBootServices" : "after ExitBootServices";
  UINT8 Output[8];
  SetMem(Output, sizeof(Output), UNTOUCHED);
  TplProbeTake();
  EFI_STATUS Status = Ec->EcCommand(Ec, EC_TEST_UNKNOWN_COMMAND, Output, Output);
  TPL_PROBE Seen = TplProbeTake();
  Check(Status == EFI_SUCCESS && Untouched(Output, sizeof(Output)) && Seen.Raises == 0,
        "%a: unknown command 0x%x answered %r, nothing sent", When, EC_TEST_UNKNOWN_COMMAND,
        Status);

  Status = Ec->EcCommand(Ec, EC_TEST_READ_COMMAND, NULL, NULL);
  Check(Status == EFI_INVALID_PARAMETER, "%a: command 0x%04x without output buffer: %r", When,
        EC_TEST_READ_COMMAND, Status);

  Status = Ec->EcCommand(Ec, EC_TEST_READ_COMMAND, NULL, Output);
  Seen = TplProbeTake();
  Check(EFI_ERROR(Status) && Untouched(Output, sizeof(Output)),
        "%a: command 0x%04x with no EC on the bus fails: %r", When, EC_TEST_READ_COMMAND, Status);
  if (BeforeExit) {
    Check(Seen.Raises == 1 && Seen.Raised == TPL_NOTIFY && Seen.Restores == 1 &&
              Seen.Restored == TPL_APPLICATION,
          "%a: the exchange ran at TPL_NOTIFY (%d raises to %d, %d restores to %d)", When,
          (INT32)Seen.Raises, (INT32)Seen.Raised, (INT32)Seen.Restores, (INT32)Seen.Restored);
  }
}

VOID RunStart(VOID) {
  CheckEcBusSlotIsEmpty();
  EFI_HANDLE Master = NULL;
  if (!PreparePlatform(&Master)) {
    return;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_LOADED_IMAGE_PROTOCOL *Image = StartDriver(&Status);
  if (Image == NULL) {
    return;
  }
  Check(Status == EFI_SUCCESS, "driver started: %r", Status);
  CheckSetUp();
  EC_PLATFORM_PROTOCOL *Ec = CheckPublication(Master);
  if (Ec == NULL) {
    return;
  }
  TplProbeStart(Image->ImageBase, Image->ImageSize);
  CheckCommands(Ec, TRUE);
  TplProbeStop();
  RunEcTool();

  Status = ExitBootServicesWithRetry();
  Check(Status == EFI_SUCCESS, "ExitBootServices: %r", Status);
  if (Status == EFI_SUCCESS) {
    CheckCommands(Ec, FALSE);
  }
}

// The start fails; the firmware unloads the driver and ExitBootServices
// follows.
VOID RunFailedStart(IN BOOLEAN WithMaster, IN EFI_STATUS Expected) {
  EFI_HANDLE Master = NULL;
  if (!PreparePlatform(WithMaster ? &Master : NULL)) {
    return;
  }
  if (WithMaster) {
    EFI_STATUS Status = gBS->InstallProtocolInterface(&Master, &gEcPlatformProtocolGuid,
                                                      EFI_NATIVE_INTERFACE, &mPlaceholder);
    Check(!EFI_ERROR(Status), "EC platform protocol already on the EC bus handle: %r", Status);
  }
  EFI_STATUS Status = EFI_SUCCESS;
  if (StartDriver(&Status) == NULL) {
    return;
  }
  Check(Status == Expected, "driver start failed: %r (expected %r)", Status, Expected);
  if (WithMaster) {
    VOID *Interface = NULL;
    gBS->HandleProtocol(Master, &gEcPlatformProtocolGuid, &Interface);
    Check(Interface == &mPlaceholder, "the EC bus handle keeps the earlier interface");
  }
  Status = ExitBootServicesWithRetry();
  Check(Status == EFI_SUCCESS, "ExitBootServices after the failed start: %r", Status);
}

BOOLEAN SameName(IN CONST CHAR8 *A, IN CONST CHAR8 *B) {
  while (*A != 0 && *A == *B) {
    A++;
    B++;
  }
  return *A == *B;
}

} // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);

  CHAR8 Run[32];
  EFI_STATUS Status = ReadRunName(Run, sizeof(Run));
  if (EFI_ERROR(Status)) {
    Check(FALSE, "\\EcFirmwareTest.run names the run: %r", Status);
    Finish("none");
  }
  Note("run %a", Run);
  if (SameName(Run, "start")) {
    RunStart();
  } else if (SameName(Run, "no-master")) {
    RunFailedStart(FALSE, EFI_NOT_FOUND);
  } else if (SameName(Run, "install-refused")) {
    RunFailedStart(TRUE, EFI_INVALID_PARAMETER);
  } else {
    Check(FALSE, "known run name");
  }
  Finish(Run);
}
