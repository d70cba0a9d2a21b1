// The EC platform protocol's GUID as the caller harness names it when it looks
// the protocol up: defined once here, as each firmware module defines the
// GUIDs it uses.
#include <Protocol/EcPlatform.h>

EFI_GUID gEcPlatformProtocolGuid = EC_PLATFORM_PROTOCOL_GUID;
