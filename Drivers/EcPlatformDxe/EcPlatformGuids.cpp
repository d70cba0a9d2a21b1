/** @file
  The protocol GUID this module publishes, defined once for the whole module.
  An EDK II build generates this definition from the module's list of
  protocols; there this file is left out.
**/
#include <Protocol/EcPlatform.h>

EFI_GUID gEcPlatformProtocolGuid = EC_PLATFORM_PROTOCOL_GUID;
