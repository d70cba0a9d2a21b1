/** @file
  The platform configuration protocol: a packed configuration record produced
  elsewhere in the firmware. Only the EC bus frequency is read from it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_PLATFORM_CONFIG_H_
#define PROTOCOL_PLATFORM_CONFIG_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define PLATFORM_CONFIG_PROTOCOL_GUID \
  {0xC86EADA7, 0xD376, 0x474A, {0x9F, 0xAC, 0xCC, 0x4F, 0xC5, 0xFD, 0x41, 0x7B}}
// clang-format on

extern EFI_GUID gPlatformConfigProtocolGuid;

// Byte offset of the little-endian UINT32 EcBusFrequency in the packed record.
#define PLATFORM_CONFIG_EC_BUS_FREQUENCY_OFFSET 247

typedef struct {
  VOID *Reserved;
  UINT8 *ConfigData;
} PLATFORM_CONFIG_PROTOCOL;

#ifdef __cplusplus
} // extern "C"
#endif

#endif // PROTOCOL_PLATFORM_CONFIG_H_
