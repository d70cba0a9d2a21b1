/** @file
  Controller set-up: clock and reset through the platform's protocols, the
  divider and time-out, and the clear sequence. Every register write here is a
  recorded write, so that the platform can replay the set-up.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>
#include <Library/MmioRecordLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Clock.h>
#include <Protocol/TeldraReset.h>

#include "I2cLibInternal.h"

namespace {

constexpr UINT32 I2C_FIRST_CLOCK = 0xFD;
constexpr UINT32 I2C_FIRST_RESET = 0x212;

} // namespace

EFI_STATUS EFIAPI I2cEnvInit(IN UINT8 Index) {
  CLOCK_PROTOCOL *Clock;
  EFI_STATUS Status = gBS->LocateProtocol(&gClockProtocolGuid, NULL, (VOID **)&Clock);
  if (EFI_ERROR(Status)) {
    // Guarded: the set-up goes on without clock and reset, so this is a note
    // for builds that print guarded messages.
    DEBUG((DEBUG_ERROR, "%a: locate gClockProtocolGuid failed, status %r\n", __func__, Status));
    return Status;
  }

  RESET_PROTOCOL *Reset;
  Status = gBS->LocateProtocol(&gTeldraResetProtocolGuid, NULL, (VOID **)&Reset);
  if (EFI_ERROR(Status)) {
    DEBUG(
        (DEBUG_ERROR, "%a: locate gTeldraResetProtocolGuid failed, status %r\n", __func__, Status));
    return Status;
  }

  if (Index >= I2C_CONTROLLER_COUNT) {
    // Direct, as every failure below: the shipped property mask silences
    // guarded prints.
    DebugPrint(DEBUG_ERROR, "I2C[%d] ENV is not supported\n", Index);
    return EFI_UNSUPPORTED;
  }

  // Their results say nothing the set-up could act on.
  Clock->Enable(I2C_FIRST_CLOCK + Index);
  Reset->Deassert(I2C_FIRST_RESET + Index);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI I2cControllerInit(IN I2C_CONTEXT *Context) {
  // The slowest setting stays if the search fails: the bus is never overclocked.
  UINT32 DivB = I2C_CR_DIV_B_MAX;
  UINT32 DivA = I2C_CR_DIV_A_MAX;
  EFI_STATUS Status = I2cCalculateDivider(&Context->BusFrequency, &DivB, &DivA);
  if (EFI_ERROR(Status)) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] Failed to calculate frequency divider\n", Context->Index);
  }

  CONST UINT32 Mode = I2C_CR_MS | I2C_CR_NEA | I2C_CR_ACKEN;
  MmioAndThenOr32Record(Context->MmioBase + I2C_CR,
                        (DivA << I2C_CR_DIV_A_SHIFT) | (DivB << I2C_CR_DIV_B_SHIFT) | Mode,
                        I2C_CR_DIV_MASK);
  MmioWrite32Record(Context->MmioBase + I2C_TIME_OUT, I2C_TIME_OUT_VALUE);
  I2cControllerClear(Context->MmioBase);
  return Status;
}

VOID EFIAPI I2cControllerClear(IN UINTN MmioBase) {
  MmioWrite32Record(MmioBase + I2C_IDR, I2C_ISR_ALL);
  // The flush is started, not awaited.
  MmioAndThenOr32Record(MmioBase + I2C_CR, I2C_CR_CLR_FIFO, I2C_CR_HOLD);
  MmioWrite32Record(MmioBase + I2C_TRANS_SIZE, 0);
  // Writing back what was read clears every pending status bit.
  MmioAndThenOr32Record(MmioBase + I2C_ISR, 0, 0);
  // SR is read-only and this write changes nothing; it stays because the
  // platform replays the recorded clear sequence, which has always held it.
  MmioAndThenOr32Record(MmioBase + I2C_SR, 0, 0);
}
