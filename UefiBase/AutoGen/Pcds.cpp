/** @file
  The PCDs of the board profile with their built values, defined as EDK II's
  build defines them in a module's AutoGen.c: the fixed settings read-only,
  the patchable ones writable. Both kinds stay volatile here, so that they
  keep their place in the image, where a tool can read or patch them. The
  values come from the build's board profile (CMake's EC_* settings).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <AutoGen.h>
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>

// The EC bus's hardware mutex: I2C_NO_MUTEX means none. Owner value 0 reads
// the same as a free mutex: holding it could never be told apart from not
// holding it. The values can still be patched in a built image, so set-up
// checks them again.
static_assert((EC_BUS_MUTEX_ID) >= 0 && (EC_BUS_MUTEX_ID) <= I2C_NO_MUTEX,
              "EC bus mutex: a mutex number 0..254, or 0xFF for none");
static_assert((EC_BUS_MUTEX_OWNER) >= 0 && (EC_BUS_MUTEX_OWNER) <= 0xFF,
              "EC bus mutex: an owner value is one byte");
static_assert((EC_BUS_MUTEX_ID) == I2C_NO_MUTEX || (EC_BUS_MUTEX_OWNER) != 0,
              "EC bus mutex: a real mutex needs a non-zero owner value");

// Where the console UART, the I2C controllers (controller n at the first base
// plus n strides) and the hardware mutex block lie; the UART's reference clock.
CONST volatile UINT64 _gPcd_FixedAtBuild_PcdPl011Base = EC_PL011_BASE;
CONST volatile UINT32 _gPcd_FixedAtBuild_PcdPl011ClockFrequency = EC_PL011_CLOCK_FREQUENCY;
CONST volatile UINT64 _gPcd_FixedAtBuild_PcdI2cFirstBase = EC_I2C_FIRST_BASE;
CONST volatile UINT64 _gPcd_FixedAtBuild_PcdI2cBaseStride = EC_I2C_BASE_STRIDE;
CONST volatile UINT64 _gPcd_FixedAtBuild_PcdHwMutexBase = EC_HW_MUTEX_BASE;

// Assertions stop in a dead loop; guarded prints are off.
volatile UINT8 _gPcd_BinaryPatch_PcdDebugPropertyMask =
    DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED | DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED;
volatile UINT8 _gPcd_BinaryPatch_PcdEcBusMutexId = EC_BUS_MUTEX_ID;
volatile UINT8 _gPcd_BinaryPatch_PcdEcBusMutexOwner = EC_BUS_MUTEX_OWNER;
