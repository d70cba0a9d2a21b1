/** @file
  The host image's delays: each one asked of the virtual board, which serves
  it exactly, instead of a loop of counter reads. Library/ArmTimerLib, the
  target's instance, is the counter loop that a board can only approximate
  read by read.
**/
#include "HostSeamBinding.h"

#include <Library/TimerLib.h>

UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds) {
  gHostSeam->Delay(gHostSeam->Board, MicroSeconds);
  return MicroSeconds;
}
