/** @file
  The platform's PCD token space and the tokens this driver uses in it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef GUID_PLATFORM_TOKEN_SPACE_H_
#define GUID_PLATFORM_TOKEN_SPACE_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define PLATFORM_TOKEN_SPACE_GUID \
  {0x0036D559, 0x459F, 0x48FA, {0x8B, 0xBC, 0x43, 0xB5, 0x54, 0xEC, 0xAE, 0x8D}}
// clang-format on

extern EFI_GUID gPlatformTokenSpaceGuid;

// Token numbers in this space, as the package's DEC declares them.
// PcdEcBusInitialized, BOOLEAN: TRUE once the EC bus controller has been set
// up in this boot.
#define PLATFORM_TOKEN_EC_BUS_INITIALIZED 0x160

#ifdef __cplusplus
} // extern "C"
#endif

#endif // GUID_PLATFORM_TOKEN_SPACE_H_
