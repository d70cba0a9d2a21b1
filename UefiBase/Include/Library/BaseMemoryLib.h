/** @file
  Memory copy and fill.
**/
#ifndef BASE_MEMORY_LIB_H_
#define BASE_MEMORY_LIB_H_

#include <Base.h>

// Correct for overlapping ranges in either direction. Returns Destination.
VOID *EFIAPI CopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length);
VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);
VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length);

#endif // BASE_MEMORY_LIB_H_
