/** @file
  The module's AutoGen.c, which EDK II's build generates for EcPlatformDxe
  from its INF files and the platform's DSC, written once by hand for the
  builds without EDK II: the module's name and the lists that the image entry
  runs (the PCDs are in Pcds.cpp). The constructors run in the order EDK II
  derives from the libraries' dependencies: the debug library's (which brings
  up the console), the boot services table, then the ExitBootServices
  registrations of recorded writes, bus access and pool. The destructors undo
  them in reverse.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <AutoGen.h>
#include <Library/UefiDriverEntryPoint.h>

static CHAR8 mModuleName[] = "EcPlatformDxe";

CHAR8 *gEfiCallerBaseName = mModuleName;

VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable) {
  BaseDebugLibSerialPortConstructor();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  MmioRecordLibStart(ImageHandle, SystemTable);
  I2cLibStart(ImageHandle, SystemTable);
  ExitPhaseMemoryAllocationLibConstructor(ImageHandle, SystemTable);
}

EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable) {
  return EcPlatformDxeStart(ImageHandle, SystemTable);
}

VOID EFIAPI ProcessLibraryDestructorList(IN EFI_HANDLE ImageHandle,
                                         IN EFI_SYSTEM_TABLE *SystemTable) {
  ExitPhaseMemoryAllocationLibDestructor(ImageHandle, SystemTable);
  I2cLibDestructor(ImageHandle, SystemTable);
  MmioRecordLibDestructor(ImageHandle, SystemTable);
}
