// STUB: replaced by the EC bus set-up.
#include "EcPlatformDxe.h"

UINT8 PcdEcBusMutexId = EC_BUS_MUTEX_ID;
UINT8 PcdEcBusMutexOwner = EC_BUS_MUTEX_OWNER;
I2C_CONTEXT *gEcBusContext;

VOID EFIAPI EcBusSetup(VOID) {}
