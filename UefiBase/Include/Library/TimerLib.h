/** @file
  Busy-wait delays on the generic counter, which runs at 1 GHz on this platform.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Base.h>

/**
  Waits on the counter; no boot service is used.

  @param[in] MicroSeconds  How long.

  @return MicroSeconds.
**/
UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds);

/**
  Reads the counter itself: one tick a nanosecond.

  @return The counter value.
**/
UINT64 EFIAPI GetPerformanceCounter(VOID);

#endif // TIMER_LIB_H_
