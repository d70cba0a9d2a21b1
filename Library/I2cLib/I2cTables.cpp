/** @file
  Per-controller configuration: register bases and target bus frequencies.
**/
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>

namespace {

constexpr UINTN I2C_FIRST_BASE = 0x04010000;
constexpr UINTN I2C_BASE_STRIDE = 0x10000;

// Controller 6 carries the EC, which is specified for a slower bus.
constexpr UINT32 mI2cBusFrequency[I2C_CONTROLLER_COUNT] = {
    400000, 100000, 100000, 100000, 100000, 100000, 50000, 100000,
};

} // namespace

UINTN EFIAPI I2cGetMmioBase(IN UINT8 Index) {
  if (Index >= I2C_CONTROLLER_COUNT) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] MMIO BASE is not configured\n", Index);
    return MAX_UINTN;
  }
  return I2C_FIRST_BASE + Index * I2C_BASE_STRIDE;
}

UINT32 EFIAPI I2cGetBusFrequency(IN UINT8 Index) {
  if (Index >= I2C_CONTROLLER_COUNT) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] bus frequency is not configured\n", Index);
    return MAX_UINT32;
  }
  return mI2cBusFrequency[Index];
}
