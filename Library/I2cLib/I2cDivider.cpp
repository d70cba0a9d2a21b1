/** @file
  The clock divider search: SCL = 200 MHz / (22 x (DIV_A + 1) x (DIV_B + 1)).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/I2cLib.h>

#include "I2cLibInternal.h"

// Picks the dividers whose frequency comes closest to the target without
// exceeding it; on a tie the smaller DIV_A wins. Nothing is written on
// failure. Products are 64-bit so that a huge target cannot wrap into range.
EFI_STATUS EFIAPI I2cCalculateDivider(IN OUT UINT32 *Frequency, OUT UINT32 *DivB,
                                      OUT UINT32 *DivA) {
  CONST UINT64 Target = *Frequency;
  CONST UINT64 Quotient = (Target == 0) ? 0 : I2C_INPUT_CLOCK_HZ / (I2C_CLOCK_FACTOR * Target);
  if ((UINT32)(Quotient - 1) > 255) {
    return EFI_INVALID_PARAMETER;
  }

  UINT64 BestError = Target;
  EFI_STATUS Status = EFI_UNSUPPORTED;
  for (UINT64 A = 0; A <= I2C_CR_DIV_A_MAX; A++) {
    CONST UINT64 Divisor = I2C_CLOCK_FACTOR * Target * (A + 1);
    // Rounded up, so the candidate never runs faster than the target.
    CONST UINT64 B1 = (Divisor + I2C_INPUT_CLOCK_HZ - 1) / Divisor;
    if (B1 < 1 || B1 > I2C_CR_DIV_B_MAX + 1) {
      continue;
    }
    CONST UINT64 Actual = I2C_INPUT_CLOCK_HZ / (I2C_CLOCK_FACTOR * (A + 1) * B1);
    CONST UINT64 Error = Target - Actual;
    if (Error < BestError) {
      *DivB = (UINT32)(B1 - 1);
      *DivA = (UINT32)A;
      *Frequency = (UINT32)Actual;
      BestError = Error;
      Status = EFI_SUCCESS;
    }
  }
  return Status;
}
