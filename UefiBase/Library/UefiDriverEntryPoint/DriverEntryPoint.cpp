/** @file
  The image entry that firmware calls: the library constructors, then the
  module's entry point, whose status becomes the image's. Firmware unloads an
  image whose entry fails, so the library destructors run first.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/UefiDriverEntryPoint.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable) {
  ProcessLibraryConstructorList(ImageHandle, SystemTable);
  CONST EFI_STATUS Status = ProcessModuleEntryPointList(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    ProcessLibraryDestructorList(ImageHandle, SystemTable);
  }
  return Status;
}
