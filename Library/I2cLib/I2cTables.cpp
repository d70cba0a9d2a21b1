/** @file
  Per-controller configuration: register bases and target bus frequencies.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>
#include <Library/PcdLib.h>

namespace {

// Controller 6 carries the EC, which is specified for a slower bus.
constexpr UINT32 mI2cBusFrequency[I2C_CONTROLLER_COUNT] = {
    400000, 100000, 100000, 100000, 100000, 100000, 50000, 100000,
};

} // namespace

UINTN EFIAPI I2cGetMmioBase(IN UINT8 Index) {
  if (Index >= I2C_CONTROLLER_COUNT) {
    // Direct, here and below: the shipped property mask silences guarded prints.
    DebugPrint(DEBUG_ERROR, "I2C[%d] MMIO BASE is not configured\n", Index);
    return MAX_UINTN;
  }
  // Build settings of the board profile: controller n lies n strides past
  // the first.
  return (UINTN)(PcdGet64(PcdI2cFirstBase) + Index * PcdGet64(PcdI2cBaseStride));
}

UINT32 EFIAPI I2cGetBusFrequency(IN UINT8 Index) {
  if (Index >= I2C_CONTROLLER_COUNT) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] bus frequency is not configured\n", Index);
    return MAX_UINT32;
  }
  return mI2cBusFrequency[Index];
}
