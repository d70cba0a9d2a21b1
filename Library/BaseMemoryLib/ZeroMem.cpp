// STUB: replaced by the memory library.
#include <Library/BaseMemoryLib.h>

VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  volatile UINT8 *Bytes = (volatile UINT8 *)Buffer;
  while (Length-- > 0) {
    *Bytes++ = 0;
  }
  return Buffer;
}
