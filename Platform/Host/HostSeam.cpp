// SPDX-License-Identifier: BSD-2-Clause-Patent
// The host instances of the seam: register accesses, the generic counter and
// the processor hints, each a call into the virtual board bound at load.
#include "HostSeamBinding.h"

#include <Library/BaseLib.h>
#include <Library/IoLib.h>

CONST HOST_SEAM *gHostSeam;

extern "C" VOID EcHostSeamBind(CONST HOST_SEAM *Seam) {
  gHostSeam = Seam;
}

UINT8 EFIAPI MmioRead8(IN UINTN Address) {
  return gHostSeam->Read8(gHostSeam->Board, Address);
}

UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  gHostSeam->Write8(gHostSeam->Board, Address, Value);
  return Value;
}

UINT32 EFIAPI MmioRead32(IN UINTN Address) {
  return gHostSeam->Read32(gHostSeam->Board, Address);
}

UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  gHostSeam->Write32(gHostSeam->Board, Address, Value);
  return Value;
}

// The caller's return address names the place in the image that reads the
// counter: the board tells a delay loop's reads from the ones that start it.
UINT64 EFIAPI ArmReadCntPctReg(VOID) {
  return gHostSeam->ReadCounter(gHostSeam->Board, (UINTN)__builtin_return_address(0));
}

VOID EFIAPI CpuPause(VOID) {
  gHostSeam->Pause(gHostSeam->Board);
}

VOID EFIAPI CpuBreakpoint(VOID) {
  gHostSeam->Breakpoint(gHostSeam->Board);
}
