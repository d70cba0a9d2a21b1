/** @file
  Memory clear.
**/
#include <Library/BaseMemoryLib.h>

VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  return SetMem(Buffer, Length, 0);
}
