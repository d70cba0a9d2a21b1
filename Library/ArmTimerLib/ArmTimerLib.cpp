/** @file
  Busy-wait delays on the generic counter. The counter runs at a fixed 1 GHz on
  this platform, so CNTFRQ_EL0 (which earlier firmware may leave unset) is not
  read. No boot service is used: delays work after ExitBootServices too.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseLib.h>
#include <Library/TimerLib.h>

namespace {

constexpr UINT64 COUNTER_TICKS_PER_MICROSECOND = 1000000000ull / 1000000ull;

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
  UINT64 Start = ArmReadCntPctReg();
  // 64-bit throughout: a few seconds already exceed 32 bits of ticks. The
  // ratio is applied as one factor so that hours of delay cannot overflow.
  UINT64 Ticks = (UINT64)MicroSeconds * COUNTER_TICKS_PER_MICROSECOND;
  while (ArmReadCntPctReg() - Start < Ticks) {
  }
  return MicroSeconds;
}

UINT64 EFIAPI GetPerformanceCounter(VOID) {
  return ArmReadCntPctReg();
}
