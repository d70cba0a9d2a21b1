// STUB: replaced by the boot services table library.
#include <Library/UefiBootServicesTableLib.h>

EFI_BOOT_SERVICES *gBS;
EFI_SYSTEM_TABLE *gST;

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE,
                                                      IN EFI_SYSTEM_TABLE *SystemTable) {
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  return EFI_SUCCESS;
}
