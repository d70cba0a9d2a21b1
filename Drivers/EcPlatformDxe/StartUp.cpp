/** @file
  The module's entry point. The build runs it after the library constructors
  (the console first, so that every later step can print, then the boot
  services table and the ExitBootServices registrations of pool, recorded
  writes and bus access): the EC bus set-up, then the driver's own entry,
  which publishes the protocol. Only the entry's result is examined: the
  set-up handles its own failures.

  An entry that fails gets the image unloaded, so before that the set-up is
  undone: the bus context is freed here, and the build then runs the library
  destructors, which close every event, so that nothing outside the image
  still points into it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

EFI_STATUS EFIAPI EcPlatformDxeStart(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EcBusSetup();
  CONST EFI_STATUS Status = EcPlatformDxeEntryPoint(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    EcBusTeardown();
  }
  return Status;
}
