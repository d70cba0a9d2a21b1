// STUB: replaced by the driver entry and protocol publication.
#include "EcPlatformDxe.h"

EFI_STATUS EFIAPI EcPlatformDxeEntryPoint(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return EFI_SUCCESS;
}
