/** @file
  Per-controller configuration: register bases and target bus frequencies.
**/
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>

// Where the controllers' register blocks lie: controller n at PcdI2cFirstBase
// + n * PcdI2cBaseStride. Build settings of the board profile, kept in the
// image under these names, where they can be read and patched.
extern "C" CONST volatile UINTN PcdI2cFirstBase = EC_I2C_FIRST_BASE;
extern "C" CONST volatile UINTN PcdI2cBaseStride = EC_I2C_BASE_STRIDE;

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
  return PcdI2cFirstBase + Index * PcdI2cBaseStride;
}

UINT32 EFIAPI I2cGetBusFrequency(IN UINT8 Index) {
  if (Index >= I2C_CONTROLLER_COUNT) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] bus frequency is not configured\n", Index);
    return MAX_UINT32;
  }
  return mI2cBusFrequency[Index];
}
