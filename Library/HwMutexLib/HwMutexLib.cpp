/** @file
  The hardware mutex block shared with the chip's other processor domains.
  A mutex register reads 0 while free and the holder's owner value while held;
  writing an owner value to a free mutex takes it, and the holder writing its
  own value frees it. The read-back after each write decides.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/DebugLib.h>
#include <Library/HwMutexLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TimerLib.h>

namespace {

constexpr UINTN HW_MUTEX_FIRST = 0x900;
constexpr UINTN HW_MUTEX_STRIDE = 4;
constexpr UINT32 HW_MUTEX_ATTEMPTS = 1000;
constexpr UINTN HW_MUTEX_SETTLE_US = 100;

UINTN HwMutexRegister(IN UINT8 MutexId) {
  return (UINTN)PcdGet64(PcdHwMutexBase) + HW_MUTEX_FIRST + HW_MUTEX_STRIDE * MutexId;
}

// Writes Owner until the read-back equals it (taking) or differs from it
// (giving back); TRUE when that happened within the attempts.
BOOLEAN HwMutexWriteUntil(IN UINT8 MutexId, IN UINT8 Owner, IN BOOLEAN WantHeld) {
  CONST UINTN Register = HwMutexRegister(MutexId);
  for (UINT32 Attempt = 0; Attempt < HW_MUTEX_ATTEMPTS; Attempt++) {
    MmioWrite8(Register, Owner);
    MicroSecondDelay(HW_MUTEX_SETTLE_US);
    if ((MmioRead8(Register) == Owner) == (WantHeld != FALSE)) {
      return TRUE;
    }
  }
  return FALSE;
}

} // namespace

// Anything unusual prints directly, so that the shipped property mask (which
// silences guarded prints) shows it; the routine take and give-back notes
// are guarded.
EFI_STATUS EFIAPI HwMutexLock(IN UINT8 MutexId, IN UINT8 Owner) {
  if (MmioRead8(HwMutexRegister(MutexId)) == Owner) {
    DebugPrint(DEBUG_ERROR, "%a: mutex ID 0x%x already locked by AP\n", __func__, MutexId);
    return EFI_SUCCESS;
  }
  if (!HwMutexWriteUntil(MutexId, Owner, TRUE)) {
    DebugPrint(DEBUG_ERROR, "%a: mutex ID 0x%x fail to be locked by AP\n", __func__, MutexId);
    return EFI_TIMEOUT;
  }
  DEBUG((DEBUG_INFO, "%a: mutex ID 0x%x locked by AP\n", __func__, MutexId));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HwMutexUnlock(IN UINT8 MutexId, IN UINT8 Owner) {
  CONST UINT8 Holder = MmioRead8(HwMutexRegister(MutexId));
  if (Holder == 0) {
    DebugPrint(DEBUG_ERROR, "%a: mutex ID 0x%x already unlocked\n", __func__, MutexId);
    return EFI_SUCCESS;
  }
  if (Holder != Owner) {
    DebugPrint(DEBUG_ERROR, "%a: mutex ID 0x%x already locked by other domain than AP\n", __func__,
               MutexId);
    return EFI_UNSUPPORTED;
  }
  if (!HwMutexWriteUntil(MutexId, Owner, FALSE)) {
    DebugPrint(DEBUG_ERROR, "%a: mutex ID 0x%x fail to be unlocked by AP\n", __func__, MutexId);
    return EFI_TIMEOUT;
  }
  DEBUG((DEBUG_INFO, "%a: mutex ID 0x%x unlocked by AP\n", __func__, MutexId));
  return EFI_SUCCESS;
}
