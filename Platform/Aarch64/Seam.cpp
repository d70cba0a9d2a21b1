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

VOID EFIAPI CpuPause(VOID) {
  __asm__ volatile("nop\n\tnop\n\tnop\n\tnop\n\tnop");
}

VOID EFIAPI CpuBreakpoint(VOID) {
  __asm__ volatile("svc #0xdbdb" : : : "memory");
}
