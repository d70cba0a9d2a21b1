/** @file
  The image entry of a boot-service driver. The entry runs the library
  constructors, then the module's entry point, and returns that entry's
  status. An entry that fails has the library destructors run next, since
  firmware unloads the image. The build generates all three lists (AutoGen).
**/
#ifndef UEFI_DRIVER_ENTRY_POINT_H_
#define UEFI_DRIVER_ENTRY_POINT_H_

#include <Uefi.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable);

// The library constructors, in order; their results are not examined.
VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable);
// The library destructors, in the reverse order: nothing outside the image
// may point into it once it is unloaded.
VOID EFIAPI ProcessLibraryDestructorList(IN EFI_HANDLE ImageHandle,
                                         IN EFI_SYSTEM_TABLE *SystemTable);

#endif // UEFI_DRIVER_ENTRY_POINT_H_
