/** @file
  I2C request packets as the PI standard lays them out.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PI_I2C_H_
#define PI_I2C_H_

#include <Uefi.h>

#define I2C_FLAG_READ 0x00000001u

typedef struct {
  UINT32 Flags;
  UINT32 LengthInBytes;
  UINT8 *Buffer;
} EFI_I2C_OPERATION;

typedef struct {
  UINTN OperationCount;
  EFI_I2C_OPERATION Operation[1];
} EFI_I2C_REQUEST_PACKET;

#endif // PI_I2C_H_
