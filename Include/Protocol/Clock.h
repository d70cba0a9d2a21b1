/** @file
  The platform's clock protocol. Its first function turns a clock on; it takes
  the clock number as its only argument (no interface pointer).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_CLOCK_H_
#define PROTOCOL_CLOCK_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define CLOCK_PROTOCOL_GUID \
  {0x9DFDA0F8, 0xEC28, 0x6452, {0x9E, 0xAC, 0xBB, 0x08, 0x26, 0x55, 0xD8, 0x84}}
// clang-format on

extern EFI_GUID gClockProtocolGuid;

typedef EFI_STATUS(EFIAPI *CLOCK_PROTOCOL_ENABLE)(IN UINT32 ClockNumber);
typedef EFI_STATUS(EFIAPI *CLOCK_PROTOCOL_DISABLE)(IN UINT32 ClockNumber);

typedef struct {
  CLOCK_PROTOCOL_ENABLE Enable;
  CLOCK_PROTOCOL_DISABLE Disable;
} CLOCK_PROTOCOL;

#ifdef __cplusplus
} // extern "C"
#endif

#endif // PROTOCOL_CLOCK_H_
