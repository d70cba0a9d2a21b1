/** @file
  The layout of the firmware's tables and protocols where the driver reaches
  into them, as the UEFI and PI standards give it. Checked in every build
  against the headers that build compiles with: in an EDK II build MdePkg's,
  otherwise the project's own (UefiBase/), which the virtual board also lays
  out its tables with. Nothing here makes code.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Uefi.h>
#include <Pi/PiI2c.h>
#include <Protocol/DevicePath.h>
#include <Protocol/I2cMaster.h>
#include <Protocol/PiPcd.h>

// The boot services the driver calls, through gBS.
STATIC_ASSERT(sizeof(EFI_TABLE_HEADER) == 24, "table header");
STATIC_ASSERT(OFFSET_OF(EFI_SYSTEM_TABLE, BootServices) == 96, "BootServices");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, RaiseTPL) == 24, "RaiseTPL");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, RestoreTPL) == 32, "RestoreTPL");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, AllocatePool) == 64, "AllocatePool");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, FreePool) == 72, "FreePool");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, CreateEvent) == 80, "CreateEvent");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, CloseEvent) == 112, "CloseEvent");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, InstallProtocolInterface) == 128,
              "InstallProtocolInterface");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, HandleProtocol) == 152, "HandleProtocol");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, LocateHandleBuffer) == 312, "LocateHandleBuffer");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, LocateProtocol) == 320, "LocateProtocol");
STATIC_ASSERT(OFFSET_OF(EFI_BOOT_SERVICES, CreateEventEx) == 368, "CreateEventEx");
STATIC_ASSERT(sizeof(EFI_BOOT_SERVICES) == 376, "boot services table size");

// The PI protocols: the PCD flag, the bus clock, the first device-path node.
STATIC_ASSERT(OFFSET_OF(EFI_PCD_PROTOCOL, GetBool) == 48, "GetBool");
STATIC_ASSERT(OFFSET_OF(EFI_PCD_PROTOCOL, SetBool) == 104, "SetBool");
STATIC_ASSERT(OFFSET_OF(EFI_I2C_MASTER_PROTOCOL, SetBusFrequency) == 0, "SetBusFrequency");
STATIC_ASSERT(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device path node header");
STATIC_ASSERT(sizeof(EFI_GUID) == 16, "EFI_GUID");

// The request packet the driver hands its I2C library.
STATIC_ASSERT(sizeof(EFI_I2C_OPERATION) == 16, "I2C operation");
STATIC_ASSERT(OFFSET_OF(EFI_I2C_REQUEST_PACKET, Operation) == 8, "I2C packet");
