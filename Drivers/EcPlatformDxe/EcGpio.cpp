/** @file
  Setting and reading an EC GPIO. The EC may be busy with a GPIO for a while,
  so each is tried up to 100 times, 10 ms apart, and only the final failure is
  reported on the console.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

#include <Library/DebugLib.h>
#include <Library/TimerLib.h>

EFI_STATUS EFIAPI EcSetGpio(IN CONST UINT8 *Input) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Attempt = 0; Attempt < EC_GPIO_ATTEMPTS; Attempt++) {
    UINT8 Unused;
    UINTN Length = 0;
    Status = EcHostCommand(EC_CMD_SET_GPIO, Input, sizeof(EC_SET_GPIO_INPUT), &Unused, &Length);
    if (!EFI_ERROR(Status)) {
      return Status;
    }
    MicroSecondDelay(EC_GPIO_RETRY_WAIT_US);
  }

  // Direct, as in EcGetGpio: the shipped property mask silences guarded prints.
  DebugPrint(DEBUG_ERROR, "Set Ec Gpio%d failed, Status:%r\n",
             (UINT32)Input[OFFSET_OF(EC_SET_GPIO_INPUT, Gpio)], Status);
  return Status;
}

// The level goes straight into Output byte 1, so that byte is written only
// when the EC sends it.
EFI_STATUS EFIAPI EcGetGpio(IN OUT UINT8 *Output) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Attempt = 0; Attempt < EC_GPIO_ATTEMPTS; Attempt++) {
    UINTN Length = sizeof(EC_GET_GPIO_OUTPUT{}.Level);
    Status = EcHostCommand(EC_CMD_GET_GPIO, &Output[OFFSET_OF(EC_GET_GPIO_OUTPUT, Gpio)],
                           sizeof(EC_GET_GPIO_INPUT), &Output[OFFSET_OF(EC_GET_GPIO_OUTPUT, Level)],
                           &Length);
    if (!EFI_ERROR(Status)) {
      return Status;
    }
    MicroSecondDelay(EC_GPIO_RETRY_WAIT_US);
  }

  DebugPrint(DEBUG_ERROR, "GetGpio failed, Status:%r\n", Status);
  return Status;
}
