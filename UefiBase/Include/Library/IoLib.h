/** @file
  Register accesses: exactly one access of the named width at the physical
  address, in program order. The build chooses the instance: volatile accesses
  on the target, the virtual board's address map on the host.
**/
#ifndef IO_LIB_H_
#define IO_LIB_H_

#include <Base.h>

UINT8 EFIAPI MmioRead8(IN UINTN Address);
UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value);
UINT32 EFIAPI MmioRead32(IN UINTN Address);
UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value);

#endif // IO_LIB_H_
