/** @file
  The EC bus context (controller 6) and its once-per-boot set-up: a load that
  finds PcdEcBusInitialized already TRUE leaves clocks, resets and registers
  alone.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

#include <Guid/PlatformTokenSpace.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>

I2C_CONTEXT *gEcBusContext;

VOID EFIAPI EcBusSetup(VOID) {
  // Without a context every later exchange fails without touching the bus.
  I2C_CONTEXT *Context = (I2C_CONTEXT *)AllocateZeroPool(sizeof(I2C_CONTEXT));
  if (Context == NULL) {
    return;
  }
  gEcBusContext = Context;
  Context->Index = EC_BUS_CONTROLLER;
  Context->MmioBase = I2cGetMmioBase(EC_BUS_CONTROLLER);
  // The clock every EC exchange runs at, programmed into the controller
  // below: not the one asked of the platform's I2C master at publication.
  CONST UINT32 ExchangeBusHz = I2cGetBusFrequency(EC_BUS_CONTROLLER);
  Context->BusFrequency = ExchangeBusHz;
  Context->MutexId = PcdGet8(PcdEcBusMutexId);
  Context->MutexOwner = PcdGet8(PcdEcBusMutexOwner);
  // The bus library refuses every transfer after ExitBootServices with such
  // a mutex; this is the one place that says why, directly, so that the
  // shipped property mask (which silences guarded prints) shows it.
  if (Context->MutexId != I2C_NO_MUTEX && Context->MutexOwner == 0) {
    DebugPrint(DEBUG_ERROR,
               "%a: mutex ID 0x%x has owner value 0, EC bus refused after ExitBootServices\n",
               __func__, (UINT32)Context->MutexId);
  }

  if (PcdGetExBool(&gPlatformTokenSpaceGuid, PcdEcBusInitialized)) {
    return;
  }
  // A failed clock or reset lookup does not stop the programming.
  I2cEnvInit(Context->Index);
  if (I2cControllerInit(Context) == EFI_SUCCESS) {
    PcdSetExBoolS(&gPlatformTokenSpaceGuid, PcdEcBusInitialized, TRUE);
  }
}

VOID EFIAPI EcBusTeardown(VOID) {
  if (gEcBusContext != NULL) {
    FreePool(gEcBusContext);
    gEcBusContext = NULL;
  }
}
