/** @file
  Memory copy that is correct when the two ranges overlap.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseMemoryLib.h>

VOID *EFIAPI CopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  UINT8 *To = (UINT8 *)Destination;
  CONST UINT8 *From = (CONST UINT8 *)Source;
  if (Length == 0 || To == From) {
    return Destination;
  }
  // Compare as integers: the ranges may belong to different objects.
  if ((UINTN)To > (UINTN)From && (UINTN)To - (UINTN)From < Length) {
    // The destination starts inside the source: copy from the end so that no
    // source byte is overwritten before it has been read.
    while (Length-- > 0) {
      To[Length] = From[Length];
    }
  } else {
    for (UINTN Index = 0; Index < Length; Index++) {
      To[Index] = From[Index];
    }
  }
  return Destination;
}
