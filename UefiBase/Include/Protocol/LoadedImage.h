/** @file
  The loaded image protocol that firmware installs on every image handle: where
  the image came from, where it lies in memory, and the load options it was
  started with (a Shell application's command line). Compiles as C11 and as
  C++.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_LOADED_IMAGE_H_
#define PROTOCOL_LOADED_IMAGE_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EFI_LOADED_IMAGE_PROTOCOL_GUID                                                             \
  {                                                                                                \
    0x5B1B31A1, 0x9562, 0x11D2, {                                                                  \
      0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B                                               \
    }                                                                                              \
  }

#define EFI_LOADED_IMAGE_PROTOCOL_REVISION 0x1000

// Defined once per module, as the build generates it from the module's list of
// protocols.
extern EFI_GUID gEfiLoadedImageProtocolGuid;

typedef struct {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  // The device the image was loaded from, and its path on that device.
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID *Reserved;
  // What the image was started with, LoadOptionsSize bytes.
  UINT32 LoadOptionsSize;
  VOID *LoadOptions;
  // Where the image lies in memory.
  VOID *ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_IMAGE_UNLOAD Unload;
} EFI_LOADED_IMAGE_PROTOCOL;

STATIC_ASSERT(OFFSET_OF(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24, "DeviceHandle");
STATIC_ASSERT(OFFSET_OF(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 48, "LoadOptionsSize");
STATIC_ASSERT(OFFSET_OF(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64, "ImageBase");
STATIC_ASSERT(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 96, "loaded image protocol size");

#ifdef __cplusplus
} // extern "C"
#endif

#endif // PROTOCOL_LOADED_IMAGE_H_
