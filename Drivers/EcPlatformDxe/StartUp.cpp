/** @file
  The image's start-up list, in the order the platform requires: the console
  first so that every later step can print, then the boot services table, the
  ExitBootServices registrations (pool, recorded writes, bus access), the EC
  bus set-up, and last the entry that publishes the protocol. Only the entry's
  result is examined: each earlier step handles its own failures.

  An entry that fails gets the image unloaded, so before that the steps are
  undone in reverse order: every event closed and the bus context freed, so
  that nothing outside the image still points into it.
**/
#include "EcPlatformDxe.h"

#include <Library/MemoryAllocationLib.h>
#include <Library/MmioRecordLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiDriverEntryPoint.h>

VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable) {
  SerialPortInitialize();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiMemoryAllocationLibConstructor();
  MmioRecordLibConstructor();
  I2cLibConstructor();
  EcBusSetup();
}

VOID EFIAPI ProcessLibraryDestructorList(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  EcBusTeardown();
  I2cLibDestructor();
  MmioRecordLibDestructor();
  UefiMemoryAllocationLibDestructor();
}

EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable) {
  return EcPlatformDxeEntryPoint(ImageHandle, SystemTable);
}
