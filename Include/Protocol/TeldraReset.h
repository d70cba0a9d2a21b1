/** @file
  The platform's reset protocol. Its second function takes a block out of
  reset; it takes the reset number as its only argument (no interface pointer).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_TELDRA_RESET_H_
#define PROTOCOL_TELDRA_RESET_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define TELDRA_RESET_PROTOCOL_GUID \
  {0x1E5069D3, 0x36B4, 0x9DEB, {0x1B, 0xE2, 0xD4, 0x65, 0x0E, 0xD4, 0x1A, 0x26}}
// clang-format on

extern EFI_GUID gTeldraResetProtocolGuid;

typedef EFI_STATUS(EFIAPI *RESET_PROTOCOL_ASSERT)(IN UINT32 ResetNumber);
typedef EFI_STATUS(EFIAPI *RESET_PROTOCOL_DEASSERT)(IN UINT32 ResetNumber);

typedef struct {
  RESET_PROTOCOL_ASSERT Assert;
  RESET_PROTOCOL_DEASSERT Deassert;
} RESET_PROTOCOL;

#ifdef __cplusplus
} // extern "C"
#endif

#endif // PROTOCOL_TELDRA_RESET_H_
