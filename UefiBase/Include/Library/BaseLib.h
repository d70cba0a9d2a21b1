/** @file
  Processor and byte-order helpers.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef BASE_LIB_H_
#define BASE_LIB_H_

#include <Base.h>

/**
  Reverses the byte order of a 32-bit value.

  @param[in] Value  The value.

  @return The value with its four bytes in reverse order.
**/
UINT32 EFIAPI SwapBytes32(IN UINT32 Value);

/**
  Reverses the byte order of a 16-bit value.

  @param[in] Value  The value.

  @return The value with its two bytes swapped.
**/
UINT16 EFIAPI SwapBytes16(IN UINT16 Value);

/**
  Five no-operation instructions: a polite pause inside a spin loop.
**/
VOID EFIAPI CpuPause(VOID);

/**
  Raises the debugger's supervisor-call exception (immediate 0xDBDB), then
  returns.
**/
VOID EFIAPI CpuBreakpoint(VOID);

/**
  Spins until a debugger changes the loop index; nothing in the firmware does.
**/
VOID EFIAPI CpuDeadLoop(VOID);

/**
  Reads the Arm generic counter, CNTPCT_EL0, which runs at 1 GHz on this
  platform.

  @return The counter value.
**/
UINT64 EFIAPI ArmReadCntPctReg(VOID);

#endif // BASE_LIB_H_
