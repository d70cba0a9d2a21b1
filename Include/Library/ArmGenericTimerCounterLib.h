/** @file
  The Arm generic counter (CNTPCT_EL0). The build chooses the instance: the
  system register on the target, the virtual clock on the host.
**/
#ifndef ARM_GENERIC_TIMER_COUNTER_LIB_H_
#define ARM_GENERIC_TIMER_COUNTER_LIB_H_

#include <Base.h>

/**
  Reads the generic counter, which runs at 1 GHz on this platform.

  @return The counter value.
**/
UINT64 EFIAPI ArmGenericTimerGetSystemCount(VOID);

#endif // ARM_GENERIC_TIMER_COUNTER_LIB_H_
