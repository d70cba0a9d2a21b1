/** @file
  Memory clear.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseMemoryLib.h>

VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  return SetMem(Buffer, Length, 0);
}
