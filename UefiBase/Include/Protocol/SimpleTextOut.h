/** @file
  The simple text output protocol behind the system table's ConOut: the text
  console of firmware applications. Compiles as C11 and as C++.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_SIMPLE_TEXT_OUT_H_
#define PROTOCOL_SIMPLE_TEXT_OUT_H_

#include <Uefi.h>

typedef struct _EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_TEXT_RESET)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This,
                                           IN BOOLEAN ExtendedVerification);
// String is NUL-terminated UCS-2; a line ends in CR LF.
typedef EFI_STATUS(EFIAPI *EFI_TEXT_STRING)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This,
                                            IN CHAR16 *String);

// Only Reset and OutputString are used here; the other members keep their
// places.
struct _EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_TEXT_RESET Reset;
  EFI_TEXT_STRING OutputString;
  VOID *TestString;
  VOID *QueryMode;
  VOID *SetMode;
  VOID *SetAttribute;
  VOID *ClearScreen;
  VOID *SetCursorPosition;
  VOID *EnableCursor;
  VOID *Mode;
};

STATIC_ASSERT(OFFSET_OF(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, OutputString) == 8, "OutputString");
STATIC_ASSERT(sizeof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL) == 80, "text output protocol");

#endif // PROTOCOL_SIMPLE_TEXT_OUT_H_
