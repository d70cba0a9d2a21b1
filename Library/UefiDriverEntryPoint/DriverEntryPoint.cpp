// STUB: replaced by the driver entry point library.
#include <Library/UefiDriverEntryPoint.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable) {
  ProcessLibraryConstructorList(ImageHandle, SystemTable);
  return ProcessModuleEntryPointList(ImageHandle, SystemTable);
}
