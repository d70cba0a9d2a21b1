// The host instances of the seam: register accesses, the generic counter and
// the processor hints, each a call into the virtual board bound at load.
#include <HostSeam.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>

static CONST HOST_SEAM *mSeam;

extern "C" VOID EcHostSeamBind(CONST HOST_SEAM *Seam) {
  mSeam = Seam;
}

UINT8 EFIAPI MmioRead8(IN UINTN Address) {
  return mSeam->Read8(mSeam->Board, Address);
}

UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  mSeam->Write8(mSeam->Board, Address, Value);
  return Value;
}

UINT32 EFIAPI MmioRead32(IN UINTN Address) {
  return mSeam->Read32(mSeam->Board, Address);
}

UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  mSeam->Write32(mSeam->Board, Address, Value);
  return Value;
}

UINT64 EFIAPI ArmReadCntPctReg(VOID) {
  return mSeam->ReadCounter(mSeam->Board);
}

VOID EFIAPI CpuPause(VOID) {
  mSeam->Pause(mSeam->Board);
}

VOID EFIAPI CpuBreakpoint(VOID) {
  mSeam->Breakpoint(mSeam->Board);
}
