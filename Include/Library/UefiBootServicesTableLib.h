/** @file
  The boot services table and system table of the running image.
**/
#ifndef UEFI_BOOT_SERVICES_TABLE_LIB_H_
#define UEFI_BOOT_SERVICES_TABLE_LIB_H_

#include <Uefi.h>

extern EFI_BOOT_SERVICES *gBS;
extern EFI_SYSTEM_TABLE *gST;

/**
  Stores the system table and its boot services table in gST and gBS.

  @param[in] ImageHandle  Not used.
  @param[in] SystemTable  The system table.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                      IN EFI_SYSTEM_TABLE *SystemTable);

#endif // UEFI_BOOT_SERVICES_TABLE_LIB_H_
