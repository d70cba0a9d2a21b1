/** @file
  The image entry that firmware calls: the module's start-up list, then its
  entry, whose status becomes the image's.
**/
#include <Library/UefiDriverEntryPoint.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable) {
  ProcessLibraryConstructorList(ImageHandle, SystemTable);
  return ProcessModuleEntryPointList(ImageHandle, SystemTable);
}
