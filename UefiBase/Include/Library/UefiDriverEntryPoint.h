/** @file
  The image entry of a boot-service driver. The entry runs the library
  constructors, then the module's entry point, and returns that entry's
  status. An entry that fails has the library destructors run next, since
  firmware unloads the image. The build generates all three lists (AutoGen).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef UEFI_DRIVER_ENTRY_POINT_H_
#define UEFI_DRIVER_ENTRY_POINT_H_

#include <Uefi.h>

/**
  The image's entry, which firmware calls.

  @param[in] ImageHandle  The image.
  @param[in] SystemTable  The system table.

  @retval EFI_SUCCESS  The module's entry succeeded.
  @retval Others       Its status; the tear-down list has run.
**/
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable);

/**
  Runs the library constructors, in order; their results
  are not examined. Generated for the module (AutoGen).

  @param[in] ImageHandle  The image.
  @param[in] SystemTable  The system table.
**/
VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);

/**
  Runs the module's own entry. Generated for the module (AutoGen).

  @param[in] ImageHandle  The image.
  @param[in] SystemTable  The system table.

  @return The entry's status, which becomes the image's.
**/
EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable);

/**
  Undoes the start-up list, in reverse order: nothing outside the image may
  point into it once it is unloaded. Generated for the module (AutoGen).

  @param[in] ImageHandle  The image.
  @param[in] SystemTable  The system table.
**/
VOID EFIAPI ProcessLibraryDestructorList(IN EFI_HANDLE ImageHandle,
                                         IN EFI_SYSTEM_TABLE *SystemTable);

#endif // UEFI_DRIVER_ENTRY_POINT_H_
