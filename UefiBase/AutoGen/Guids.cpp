/** @file
  The GUIDs that the package declares, defined as EDK II's build defines them
  in each module's AutoGen.c: once in the driver's image and once in the
  virtual board, which plays the platform around it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Guid/PlatformTokenSpace.h>
#include <Protocol/Clock.h>
#include <Protocol/EcPlatform.h>
#include <Protocol/MmioRecord.h>
#include <Protocol/PlatformConfig.h>
#include <Protocol/TeldraReset.h>

EFI_GUID gPlatformTokenSpaceGuid = PLATFORM_TOKEN_SPACE_GUID;
EFI_GUID gEcPlatformProtocolGuid = EC_PLATFORM_PROTOCOL_GUID;
EFI_GUID gClockProtocolGuid = CLOCK_PROTOCOL_GUID;
EFI_GUID gTeldraResetProtocolGuid = TELDRA_RESET_PROTOCOL_GUID;
EFI_GUID gMmioRecordProtocolGuid = MMIO_RECORD_PROTOCOL_GUID;
EFI_GUID gPlatformConfigProtocolGuid = PLATFORM_CONFIG_PROTOCOL_GUID;
