/** @file
  Publication of the EC service: on every I2C master handle whose device path
  names the EC bus, set the bus clock through that master and install the one
  EC_PLATFORM_PROTOCOL record.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/I2cMaster.h>
#include <Protocol/PlatformConfig.h>

EC_PLATFORM_PROTOCOL gEcPlatformProtocol = {
    NULL,
    EC_PLATFORM_PROTOCOL_SIGNATURE,
    EcCommand,
};

namespace {

// Only the first node counts: a vendor hardware node whose data name the EC
// bus's controller. A node too short to hold the controller byte names none.
BOOLEAN EcIsEcBusPath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  CONST UINT8 *Node = reinterpret_cast<CONST UINT8 *>(DevicePath);
  if (DevicePath->Type != HARDWARE_DEVICE_PATH || DevicePath->SubType != HW_VENDOR_DP) {
    return FALSE;
  }
  if (EcGetLe16(DevicePath->Length) <= EC_VENDOR_NODE_CONTROLLER_OFFSET) {
    return FALSE;
  }
  return Node[EC_VENDOR_NODE_CONTROLLER_OFFSET] == EC_BUS_CONTROLLER;
}

// The frequency is a packed, unaligned little-endian field of the record.
UINT32 EcConfiguredBusFrequency(IN CONST PLATFORM_CONFIG_PROTOCOL *Config) {
  return EcGetLe32(&Config->ConfigData[PLATFORM_CONFIG_EC_BUS_FREQUENCY_OFFSET]);
}

} // namespace

EFI_STATUS EFIAPI EcPlatformDxeEntryPoint(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  // The clock asked of each matching handle's master, carried over from one
  // to the next: a value the configuration or a master wrote back stays for
  // the later handles.
  UINTN MasterBusHz = EC_MASTER_DEFAULT_BUS_HZ;

  UINTN HandleCount = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_STATUS Status =
      gBS->LocateHandleBuffer(ByProtocol, &gEfiI2cMasterProtocolGuid, NULL, &HandleCount, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  BOOLEAN Installed = FALSE;
  for (UINTN Index = 0; Index < HandleCount; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *DevicePath = NULL;
    Status = gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid,
                                 reinterpret_cast<VOID **>(&DevicePath));
    if (EFI_ERROR(Status) || !EcIsEcBusPath(DevicePath)) {
      continue;
    }

    PLATFORM_CONFIG_PROTOCOL *Config = NULL;
    if (!EFI_ERROR(gBS->LocateProtocol(&gPlatformConfigProtocolGuid, NULL,
                                       reinterpret_cast<VOID **>(&Config)))) {
      MasterBusHz = EcConfiguredBusFrequency(Config);
    }

    // The master's answer is not examined: the service is installed whether or
    // not the clock could be set. Without a master interface there is nothing
    // to call, and the handle still gets the service.
    EFI_I2C_MASTER_PROTOCOL *Master = NULL;
    if (!EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiI2cMasterProtocolGuid,
                                       reinterpret_cast<VOID **>(&Master)))) {
      Master->SetBusFrequency(Master, &MasterBusHz);
    }

    // Complete before it is published: a notification of the installation
    // may already call through it.
    gEcPlatformProtocol.ControllerHandle = Handles[Index];
    Status = gBS->InstallProtocolInterface(&Handles[Index], &gEcPlatformProtocolGuid,
                                           EFI_NATIVE_INTERFACE, &gEcPlatformProtocol);
    if (!EFI_ERROR(Status)) {
      Installed = TRUE;
    }
  }

  gBS->FreePool(Handles);

  // Once a caller can find the protocol, the image must stay loaded.
  return Installed ? EFI_SUCCESS : Status;
}
