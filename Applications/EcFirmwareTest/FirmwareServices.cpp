/** @file
  What the test asks of the firmware itself: a file from the volume it was
  booted from, the driver loaded by the firmware's own loader, and
  ExitBootServices done as an operating system loader does it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>

// As EDK II's build defines it from a module's list of protocols.
EFI_GUID gEfiLoadedImageProtocolGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;

namespace {

CONST CHAR16 *Wide(IN CONST char16_t *Text) {
  return reinterpret_cast<CONST CHAR16 *>(Text);
}

CONST CHAR16 *CONST mRunFileName = Wide(u"\\EcFirmwareTest.run");
CONST CHAR16 *CONST mDriverFileName = Wide(u"\\EcPlatformDxe.efi");

// The device this application was loaded from.
EFI_STATUS BootDevice(OUT EFI_HANDLE *Device) {
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_STATUS Status =
      gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (!EFI_ERROR(Status)) {
    *Device = Self->DeviceHandle;
  }
  return Status;
}

UINTN NodeLength(IN CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Length[0] | (Node->Length[1] << 8);
}

UINTN WideLength(IN CONST CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

} // namespace

EFI_STATUS EFIAPI ReadRunName(OUT CHAR8 *Name, IN UINTN Size) {
  EFI_HANDLE Device = NULL;
  EFI_STATUS Status = BootDevice(&Device);
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume = NULL;
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(Device, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&Volume);
  }
  EFI_FILE_PROTOCOL *Root = NULL;
  if (!EFI_ERROR(Status)) {
    Status = Volume->OpenVolume(Volume, &Root);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL *File = NULL;
  Status = Root->Open(Root, &File, const_cast<CHAR16 *>(mRunFileName), EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(Status)) {
    UINTN Length = Size - 1;
    Status = File->Read(File, &Length, Name);
    File->Close(File);
    // The first word only: the file may end in a line break.
    UINTN End = 0;
    while (!EFI_ERROR(Status) && End < Length && Name[End] > ' ') {
      End++;
    }
    Name[End] = 0;
  }
  Root->Close(Root);
  return Status;
}

EFI_STATUS EFIAPI LoadDriver(OUT EFI_HANDLE *Driver) {
  return LoadImageFile(mDriverFileName, Driver);
}

EFI_STATUS EFIAPI LoadImageFile(IN CONST CHAR16 *FileName, OUT EFI_HANDLE *Image) {
  EFI_HANDLE Device = NULL;
  EFI_STATUS Status = BootDevice(&Device);
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = NULL;
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(Device, &gEfiDevicePathProtocolGuid, (VOID **)&DevicePath);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }

  // The device's path without its end node, a file path node, an end node.
  UINTN DeviceLength = 0;
  for (CONST UINT8 *Node = (CONST UINT8 *)DevicePath;
       ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->Type != END_DEVICE_PATH_TYPE;
       Node += NodeLength((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)) {
    DeviceLength += NodeLength((CONST EFI_DEVICE_PATH_PROTOCOL *)Node);
  }
  CONST UINTN NameSize = (WideLength(FileName) + 1) * sizeof(CHAR16);
  CONST UINTN FileNodeLength = sizeof(EFI_DEVICE_PATH_PROTOCOL) + NameSize;
  UINT8 *Path = NULL;
  Status = gBS->AllocatePool(EfiBootServicesData,
                             DeviceLength + FileNodeLength + sizeof(EFI_DEVICE_PATH_PROTOCOL),
                             (VOID **)&Path);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CopyMem(Path, DevicePath, DeviceLength);
  UINT8 *FileNode = Path + DeviceLength;
  FileNode[0] = MEDIA_DEVICE_PATH;
  FileNode[1] = MEDIA_FILEPATH_DP;
  FileNode[2] = (UINT8)FileNodeLength;
  FileNode[3] = (UINT8)(FileNodeLength >> 8);
  CopyMem(FileNode + sizeof(EFI_DEVICE_PATH_PROTOCOL), FileName, NameSize);
  UINT8 *End = FileNode + FileNodeLength;
  End[0] = END_DEVICE_PATH_TYPE;
  End[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  End[2] = sizeof(EFI_DEVICE_PATH_PROTOCOL);
  End[3] = 0;

  Status = gBS->LoadImage(FALSE, gImageHandle, (EFI_DEVICE_PATH_PROTOCOL *)Path, NULL, 0, Image);
  gBS->FreePool(Path);
  return Status;
}

EFI_STATUS EFIAPI ExitBootServicesWithRetry(VOID) {
  UINTN MapSize = 0;
  UINTN MapKey = 0;
  UINTN DescriptorSize = 0;
  UINT32 DescriptorVersion = 0;
  EFI_STATUS Status =
      gBS->GetMemoryMap(&MapSize, NULL, &MapKey, &DescriptorSize, &DescriptorVersion);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  // Room for the map to grow: allocating the buffer changes it, and nothing
  // may be allocated between a failed ExitBootServices and the next try.
  CONST UINTN Capacity = MapSize + 16 * DescriptorSize;
  EFI_MEMORY_DESCRIPTOR *Map = NULL;
  Status = gBS->AllocatePool(EfiLoaderData, Capacity, (VOID **)&Map);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A notification of ExitBootServices may change the map once more.
  for (UINTN Attempt = 0; Attempt < 4; Attempt++) {
    MapSize = Capacity;
    Status = gBS->GetMemoryMap(&MapSize, Map, &MapKey, &DescriptorSize, &DescriptorVersion);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Status = gBS->ExitBootServices(gImageHandle, MapKey);
    if (Status != EFI_INVALID_PARAMETER) {
      return Status;
    }
  }
  return Status;
}
