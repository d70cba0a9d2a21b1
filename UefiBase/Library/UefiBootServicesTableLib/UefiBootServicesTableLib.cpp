/** @file
  The boot services table and system table of the running image, stored at
  start-up for every library that calls a boot service.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/UefiBootServicesTableLib.h>

EFI_BOOT_SERVICES *gBS;
EFI_SYSTEM_TABLE *gST;

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                      IN EFI_SYSTEM_TABLE *SystemTable) {
  // The image handle is not needed after start-up.
  (VOID) ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  return EFI_SUCCESS;
}
