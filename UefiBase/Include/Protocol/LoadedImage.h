/** @file
  The loaded image protocol that firmware installs on every image handle: where
  the image came from and where it lies in memory.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_LOADED_IMAGE_H_
#define PROTOCOL_LOADED_IMAGE_H_

#include <Uefi.h>

inline EFI_GUID gEfiLoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

typedef struct {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  // The device the image was loaded from, and its path on that device.
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID *Reserved;
  UINT32 LoadOptionsSize;
  VOID *LoadOptions;
  // Where the image lies in memory.
  VOID *ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_IMAGE_UNLOAD Unload;
} EFI_LOADED_IMAGE_PROTOCOL;

static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24, "DeviceHandle");
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64, "ImageBase");
static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 96, "loaded image protocol size");

#endif // PROTOCOL_LOADED_IMAGE_H_
