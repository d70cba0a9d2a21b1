/** @file
  Busy-wait delays and the performance counter on the generic counter. The
  counter runs at a fixed 1 GHz on this platform, so CNTFRQ_EL0 (which earlier
  firmware may leave unset) is not read. No boot service is used: delays work
  after ExitBootServices too.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseLib.h>
#include <Library/TimerLib.h>

namespace {

constexpr UINT64 COUNTER_FREQUENCY_HZ = 1000000000ull;
constexpr UINT64 COUNTER_TICKS_PER_MICROSECOND = COUNTER_FREQUENCY_HZ / 1000000ull;
constexpr UINT64 COUNTER_TICKS_PER_NANOSECOND = COUNTER_FREQUENCY_HZ / 1000000000ull;

// Reads the counter until Ticks have passed since the first read. 64-bit
// throughout: a few seconds already exceed 32 bits of ticks.
VOID CounterWait(IN UINT64 Ticks) {
  UINT64 Start = ArmReadCntPctReg();
  while (ArmReadCntPctReg() - Start < Ticks) {
  }
}

} // namespace

// A function of its own, named in the linker map, whatever link-time
// optimisation inlines: a debugger, or an emulator that serves delays, can
// stop on it by name. GCC would also clone it under another name with a
// narrower signature (noipa keeps it whole).
#ifdef __clang__
__attribute__((noinline))
#else
__attribute__((noipa))
#endif
UINTN EFIAPI
MicroSecondDelay(IN UINTN MicroSeconds) {
  // The ratio is applied as one factor so that hours of delay cannot overflow.
  CounterWait((UINT64)MicroSeconds * COUNTER_TICKS_PER_MICROSECOND);
  return MicroSeconds;
}

UINTN EFIAPI NanoSecondDelay(IN UINTN NanoSeconds) {
  CounterWait((UINT64)NanoSeconds * COUNTER_TICKS_PER_NANOSECOND);
  return NanoSeconds;
}

UINT64 EFIAPI GetPerformanceCounter(VOID) {
  return ArmReadCntPctReg();
}

// The board's counter is 64 bits wide and counts up from 0.
UINT64 EFIAPI GetPerformanceCounterProperties(OUT UINT64 *StartValue OPTIONAL,
                                              OUT UINT64 *EndValue OPTIONAL) {
  if (StartValue != NULL) {
    *StartValue = 0;
  }
  if (EndValue != NULL) {
    *EndValue = MAX_UINT64;
  }
  return COUNTER_FREQUENCY_HZ;
}

UINT64 EFIAPI GetTimeInNanoSecond(IN UINT64 Ticks) {
  return Ticks / COUNTER_TICKS_PER_NANOSECOND;
}
