/** @file
  Busy-wait delays on the generic counter, which runs at 1 GHz on this platform.
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Base.h>

UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds);
// The counter itself: one tick a nanosecond.
UINT64 EFIAPI GetPerformanceCounter(VOID);

#endif // TIMER_LIB_H_
