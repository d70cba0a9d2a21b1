/** @file
  The layout of the firmware's tables and protocols where the driver reaches
  into them, as the UEFI and PI standards give it. Checked in every build
  against the headers that build compiles with: in an EDK II build MdePkg's,
  otherwise the project's own (UefiBase/), which the virtual board also lays
  out its tables with. Nothing here makes code.
**/
#include <Uefi.h>
#include <Pi/PiI2c.h>
#include <Protocol/DevicePath.h>
#include <Protocol/I2cMaster.h>
#include <Protocol/PiPcd.h>

// The boot services the driver calls, through gBS.
static_assert(sizeof(EFI_TABLE_HEADER) == 24, "table header");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == 96, "BootServices");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 24, "RaiseTPL");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, RestoreTPL) == 32, "RestoreTPL");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == 64, "AllocatePool");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, FreePool) == 72, "FreePool");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CreateEvent) == 80, "CreateEvent");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CloseEvent) == 112, "CloseEvent");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 128,
              "InstallProtocolInterface");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152, "HandleProtocol");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 312,
              "LocateHandleBuffer");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320, "LocateProtocol");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 368, "CreateEventEx");
static_assert(sizeof(EFI_BOOT_SERVICES) == 376, "boot services table size");

// The PI protocols: the PCD flag, the bus clock, the first device-path node.
static_assert(__builtin_offsetof(EFI_PCD_PROTOCOL, GetBool) == 48, "GetBool");
static_assert(__builtin_offsetof(EFI_PCD_PROTOCOL, SetBool) == 104, "SetBool");
static_assert(__builtin_offsetof(EFI_I2C_MASTER_PROTOCOL, SetBusFrequency) == 0, "SetBusFrequency");
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device path node header");
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID");

// The request packet the driver hands its I2C library.
static_assert(sizeof(EFI_I2C_OPERATION) == 16, "I2C operation");
static_assert(__builtin_offsetof(EFI_I2C_REQUEST_PACKET, Operation) == 8, "I2C packet");
