/** @file
  The platform's PCD token space and the tokens this driver uses in it.
**/
#ifndef GUID_PLATFORM_TOKEN_SPACE_H_
#define GUID_PLATFORM_TOKEN_SPACE_H_

#include <Uefi.h>

inline EFI_GUID gPlatformTokenSpaceGuid = {
    0x0036D559, 0x459F, 0x48FA, {0x8B, 0xBC, 0x43, 0xB5, 0x54, 0xEC, 0xAE, 0x8D}};

// BOOLEAN: TRUE once the EC bus controller has been set up in this boot.
#define PcdEcBusInitialized 0x160

#endif // GUID_PLATFORM_TOKEN_SPACE_H_
