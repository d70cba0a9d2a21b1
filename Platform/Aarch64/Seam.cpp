// SPDX-License-Identifier: BSD-2-Clause-Patent
// The target instances of the seam: volatile register accesses, the generic
// counter and the processor hints.
#include <Library/BaseLib.h>
#include <Library/IoLib.h>

UINT8 EFIAPI MmioRead8(IN UINTN Address) {
  return *(volatile UINT8 *)Address;
}

UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  *(volatile UINT8 *)Address = Value;
  return Value;
}

UINT32 EFIAPI MmioRead32(IN UINTN Address) {
  return *(volatile UINT32 *)Address;
}

UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  *(volatile UINT32 *)Address = Value;
  return Value;
}

UINT64 EFIAPI ArmReadCntPctReg(VOID) {
  UINT64 Count;
  __asm__ volatile("isb\n\tmrs %0, cntpct_el0" : "=r"(Count) : : "memory");
  return Count;
}

// The processor hints stay functions of their own, named in the linker map,
// whatever link-time optimisation inlines: a debugger, or an emulator that
// models what they do, can then stop on them by name.
__attribute__((noinline)) VOID EFIAPI CpuPause(VOID) {
  __asm__ volatile("nop\n\tnop\n\tnop\n\tnop\n\tnop");
}

__attribute__((noinline)) VOID EFIAPI CpuBreakpoint(VOID) {
  __asm__ volatile("svc #0xdbdb" : : : "memory");
}
