/** @file
  Byte-order reversal, for values exchanged most-significant byte first.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseLib.h>

UINT16 EFIAPI SwapBytes16(IN UINT16 Value) {
  return (UINT16)((Value << 8) | (Value >> 8));
}

UINT32 EFIAPI SwapBytes32(IN UINT32 Value) {
  return (Value << 24) | ((Value & 0x0000FF00u) << 8) | ((Value & 0x00FF0000u) >> 8) |
         (Value >> 24);
}
