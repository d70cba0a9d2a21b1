/** @file
  Dynamic-ex PCD access through the PI PCD protocol. The protocol is located on
  first use and kept for the life of the image.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/PcdLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PiPcd.h>

namespace {

EFI_PCD_PROTOCOL *mPcd;

// NULL while the protocol cannot be found; a later access looks again.
EFI_PCD_PROTOCOL *GetPcdProtocol(VOID) {
  if (mPcd == NULL) {
    // The status is not examined: Interface starts NULL and stays NULL when no
    // instance is found.
    VOID *Interface = NULL;
    gBS->LocateProtocol(&gEfiPcdProtocolGuid, NULL, &Interface);
    mPcd = (EFI_PCD_PROTOCOL *)Interface;
  }
  return mPcd;
}

} // namespace

BOOLEAN EFIAPI LibPcdGetExBool(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber) {
  EFI_PCD_PROTOCOL *Pcd = GetPcdProtocol();
  if (Pcd == NULL) {
    return FALSE;
  }
  return Pcd->GetBool(Guid, TokenNumber);
}

EFI_STATUS EFIAPI LibPcdSetExBoolS(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber,
                                   IN BOOLEAN Value) {
  EFI_PCD_PROTOCOL *Pcd = GetPcdProtocol();
  if (Pcd == NULL) {
    return EFI_NOT_FOUND;
  }
  return Pcd->SetBool(Guid, TokenNumber, Value);
}
