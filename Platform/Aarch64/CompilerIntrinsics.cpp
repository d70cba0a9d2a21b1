/** @file
  The memory routines that the compiler may call on its own for structure
  copies and clears: there is no C library in the image to provide them.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseMemoryLib.h>

extern "C" {

void *memcpy(void *Destination, const void *Source, __SIZE_TYPE__ Length) {
  return CopyMem(Destination, Source, Length);
}

void *memmove(void *Destination, const void *Source, __SIZE_TYPE__ Length) {
  return CopyMem(Destination, Source, Length);
}

void *memset(void *Buffer, int Value, __SIZE_TYPE__ Length) {
  return SetMem(Buffer, Length, (UINT8)Value);
}

} // extern "C"
