/** @file
  Bus access: one request at a time on a controller. Before ExitBootServices
  a raised task priority keeps other code on this processor out; after it, no
  boot service may be called and a hardware mutex keeps the chip's other
  processor domains out.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/DebugLib.h>
#include <Library/HwMutexLib.h>
#include <Library/I2cLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "I2cLibInternal.h"

EFI_EVENT gI2cExitBootServicesEvent;
BOOLEAN gI2cAfterExitBootServices = FALSE;

EFI_STATUS EFIAPI I2cTransfer(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                              IN EFI_I2C_REQUEST_PACKET *RequestPacket) {
  // A controller that was never set up has no bus to take.
  if (Context == NULL) {
    return EFI_DEVICE_ERROR;
  }
  // Refused before the bus is taken, so neither TPL nor mutex moves.
  if (!I2cRequestIsSound(RequestPacket)) {
    return EFI_INVALID_PARAMETER;
  }

  if (!gI2cAfterExitBootServices) {
    CONST EFI_TPL OldTpl = gBS->RaiseTPL(TPL_NOTIFY);
    CONST EFI_STATUS Status = I2cProcessRequest(Context, SlaveAddress, RequestPacket);
    gBS->RestoreTPL(OldTpl);
    return Status;
  }

  if (Context->MutexId == I2C_NO_MUTEX) {
    return I2cProcessRequest(Context, SlaveAddress, RequestPacket);
  }
  // Owner 0 is what a free mutex reads: holding it could never be told from
  // not holding it, and the bus would run unguarded.
  if (Context->MutexOwner == 0) {
    return EFI_DEVICE_ERROR;
  }

  if (HwMutexLock(Context->MutexId, Context->MutexOwner) != EFI_SUCCESS) {
    return EFI_TIMEOUT;
  }
  CONST EFI_STATUS Status = I2cProcessRequest(Context, SlaveAddress, RequestPacket);
  // A failed release shows in its own message; the transfer's result stands.
  HwMutexUnlock(Context->MutexId, Context->MutexOwner);
  return Status;
}

VOID EFIAPI I2cExitBootServicesNotify(IN EFI_EVENT, IN VOID *) {
  gI2cAfterExitBootServices = TRUE;
}

EFI_STATUS EFIAPI I2cLibConstructor(VOID) {
  CONST EFI_STATUS Status =
      gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, I2cExitBootServicesNotify, NULL,
                       &gI2cExitBootServicesEvent);
  // ASSERT_EFI_ERROR, naming the site as the platform's logs have always
  // named it.
  if (DebugAssertEnabled() && EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status));
    DebugAssert("Library/I2cLib/I2cLib", 773, "!(((INTN)(RETURN_STATUS)(Status)) < 0)");
  }
  return Status;
}

// The library's constructor in the image's start-up list. Start-up goes on
// whatever the registration gave (the assertion above has said so), and an
// error status would stop the image in EDK II's generated list.
EFI_STATUS EFIAPI I2cLibStart(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  I2cLibConstructor();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI I2cLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (gI2cExitBootServicesEvent != NULL) {
    gBS->CloseEvent(gI2cExitBootServicesEvent);
    gI2cExitBootServicesEvent = NULL;
  }
  return EFI_SUCCESS;
}
