/** @file
  PcdEcBusInitialized in real firmware. The firmware's PCD database knows
  nothing of the platform's token space, so its PCD protocol is wrapped: GetBool
  and SetBool of that one token are answered from the stand-in log, and every
  other call goes to the firmware. The wrapper replaces the firmware's
  interface on its own handle, so LocateProtocol finds it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Guid/PlatformTokenSpace.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PiPcd.h>

namespace {

EFI_PCD_PROTOCOL *mFirmwarePcd;
EFI_PCD_PROTOCOL mWrappedPcd;

BOOLEAN IsEcBusFlag(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber) {
  return Guid != NULL && CompareGuid(*Guid, gPlatformTokenSpaceGuid) &&
         TokenNumber == PLATFORM_TOKEN_EC_BUS_INITIALIZED;
}

BOOLEAN EFIAPI GetBool(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber) {
  if (!IsEcBusFlag(Guid, TokenNumber)) {
    return mFirmwarePcd->GetBool(Guid, TokenNumber);
  }
  gStandInLog.FlagReads++;
  return gStandInLog.EcBusInitialized;
}

EFI_STATUS EFIAPI SetBool(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value) {
  if (!IsEcBusFlag(Guid, TokenNumber)) {
    return mFirmwarePcd->SetBool(Guid, TokenNumber, Value);
  }
  gStandInLog.FlagWrites++;
  gStandInLog.EcBusInitialized = Value;
  return EFI_SUCCESS;
}

} // namespace

EFI_STATUS EFIAPI AnswerEcBusFlag(VOID) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_STATUS Status =
      gBS->LocateHandleBuffer(ByProtocol, &gEfiPcdProtocolGuid, NULL, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HANDLE Handle = Handles[0];
  gBS->FreePool(Handles);
  Status = gBS->HandleProtocol(Handle, &gEfiPcdProtocolGuid, (VOID **)&mFirmwarePcd);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mWrappedPcd = *mFirmwarePcd;
  mWrappedPcd.GetBool = GetBool;
  mWrappedPcd.SetBool = SetBool;
  return gBS->ReinstallProtocolInterface(Handle, &gEfiPcdProtocolGuid, mFirmwarePcd, &mWrappedPcd);
}
