/** @file
  Device path protocol: the node header, the vendor hardware node that names an
  I2C controller, the file path node and the end node.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_DEVICE_PATH_H_
#define PROTOCOL_DEVICE_PATH_H_

#include <Uefi.h>

inline EFI_GUID gEfiDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#define HARDWARE_DEVICE_PATH           0x01
#define HW_VENDOR_DP                   0x04
#define MEDIA_DEVICE_PATH              0x04
#define MEDIA_FILEPATH_DP              0x04
#define END_DEVICE_PATH_TYPE           0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
};

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  // Vendor-defined data follows.
} VENDOR_DEVICE_PATH;

static_assert(sizeof(VENDOR_DEVICE_PATH) == 20, "vendor node header");

#endif // PROTOCOL_DEVICE_PATH_H_
