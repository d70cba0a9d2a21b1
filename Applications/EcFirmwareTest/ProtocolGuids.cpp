/** @file
  The EC platform protocol's GUID, defined once for this application, as each
  firmware module defines the GUIDs it uses.
**/
#include <Protocol/EcPlatform.h>

EFI_GUID gEcPlatformProtocolGuid = EC_PLATFORM_PROTOCOL_GUID;
