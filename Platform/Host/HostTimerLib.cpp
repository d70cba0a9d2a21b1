/** @file
  The host image's delays: each one asked of the virtual board, which serves
  it exactly, instead of a loop of counter reads; and its counter reads. Library/ArmTimerLib, the
  target's instance, is the counter loop that a board can only approximate
  read by read.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "HostSeamBinding.h"

#include <Library/TimerLib.h>

UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds) {
  gHostSeam->Delay(gHostSeam->Board, MicroSeconds);
  return MicroSeconds;
}

// The caller's return address names the place in the image that reads the
// counter, as ArmReadCntPctReg's does for a read of its own.
UINT64 EFIAPI GetPerformanceCounter(VOID) {
  return gHostSeam->ReadCounter(gHostSeam->Board, (UINTN)__builtin_return_address(0));
}
