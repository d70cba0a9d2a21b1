/** @file
  The platform's register-write recording protocol. Firmware hands it a
  description of each set-up register write so that the platform can replay
  the writes on resume.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_MMIO_RECORD_H_
#define PROTOCOL_MMIO_RECORD_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define MMIO_RECORD_PROTOCOL_GUID \
  {0xE5FAF065, 0x1F34, 0x46A4, {0x80, 0xC5, 0xFF, 0x66, 0xEB, 0x2B, 0x6A, 0xA1}}
// clang-format on

extern EFI_GUID gMmioRecordProtocolGuid;

#define MMIO_RECORD_OPERATION_WRITE 0 // Operand is the count, Value points to the value
#define MMIO_RECORD_OPERATION_RMW   1 // Operand points to the OR value, Value to the AND value
#define MMIO_RECORD_WIDTH_32        2

typedef struct _MMIO_RECORD_PROTOCOL MMIO_RECORD_PROTOCOL;

typedef EFI_STATUS(EFIAPI *MMIO_RECORD_PROTOCOL_RECORD)(IN MMIO_RECORD_PROTOCOL *This,
                                                        IN UINTN Operation, IN UINTN Width,
                                                        IN UINTN Address, IN UINTN Operand,
                                                        IN VOID *Value);

struct _MMIO_RECORD_PROTOCOL {
  MMIO_RECORD_PROTOCOL_RECORD Record;
};

#ifdef __cplusplus
} // extern "C"
#endif

#endif // PROTOCOL_MMIO_RECORD_H_
