/** @file
  Busy-wait delays and the performance counter: the generic counter, which
  runs at 1 GHz on this platform.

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
  Waits on the counter; no boot service is used.

  @param[in] NanoSeconds  How long.

  @return NanoSeconds.
**/
UINTN EFIAPI NanoSecondDelay(IN UINTN NanoSeconds);

/**
  Reads the counter itself: one tick a nanosecond.

  @return The counter value.
**/
UINT64 EFIAPI GetPerformanceCounter(VOID);

/**
  Describes the counter: the values it wraps between and its frequency.

  @param[out] StartValue  The value after a wrap, or NULL.
  @param[out] EndValue    The value before a wrap, or NULL. Above StartValue:
                          the counter counts up.

  @return The frequency in Hz.
**/
UINT64 EFIAPI GetPerformanceCounterProperties(OUT UINT64 *StartValue OPTIONAL,
                                              OUT UINT64 *EndValue OPTIONAL);

/**
  Converts elapsed counter ticks to nanoseconds.

  @param[in] Ticks  The ticks.

  @return The time in nanoseconds.
**/
UINT64 EFIAPI GetTimeInNanoSecond(IN UINT64 Ticks);

#endif // TIMER_LIB_H_
