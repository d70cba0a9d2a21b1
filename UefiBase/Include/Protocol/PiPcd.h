/** @file
  The PI PCD protocol (dynamic-ex access by token space GUID and token number),
  with its members in the order the PI standard gives.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_PCD_H_
#define PROTOCOL_PCD_H_

#include <Uefi.h>

// Declared inline, a C++17 feature, so every translation unit that includes this header shares one
// definition of the GUID rather than each holding its own.
inline EFI_GUID gEfiPcdProtocolGuid = {
    0x13A3F0F6, 0x264A, 0x3EF0, {0xF2, 0xE0, 0xDE, 0xC5, 0x12, 0x34, 0x2F, 0x34}};

// SetSku selects the SKU whose values later Get calls return; it returns nothing, so a caller
// cannot learn from this call whether SkuId was accepted.
typedef VOID(EFIAPI *EFI_PCD_PROTOCOL_SET_SKU)(IN UINTN SkuId);
// Each getter takes the token space GUID and a token number within it and returns the value at the
// width in its name; the return carries no status, so a failed lookup cannot be told apart from a
// stored value.
typedef UINT8(EFIAPI *EFI_PCD_PROTOCOL_GET_8)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
typedef UINT16(EFIAPI *EFI_PCD_PROTOCOL_GET_16)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
typedef UINT32(EFIAPI *EFI_PCD_PROTOCOL_GET_32)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
typedef UINT64(EFIAPI *EFI_PCD_PROTOCOL_GET_64)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
// GetPtr gives only an address, so GetSize is needed for the length in bytes of the buffer behind
// it.
typedef VOID *(EFIAPI *EFI_PCD_PROTOCOL_GET_POINTER)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
typedef BOOLEAN(EFIAPI *EFI_PCD_PROTOCOL_GET_BOOLEAN)(IN CONST EFI_GUID *Guid,
                                                      IN UINTN TokenNumber);
typedef UINTN(EFIAPI *EFI_PCD_PROTOCOL_GET_SIZE)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
// Unlike the getters, the setters return EFI_STATUS, so a caller checks it with EFI_ERROR before
// taking the value as changed.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_8)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber,
                                                   IN UINT8 Value);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_16)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber,
                                                    IN UINT16 Value);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_32)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber,
                                                    IN UINT32 Value);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_64)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber,
                                                    IN UINT64 Value);
// SizeOfValue is passed by pointer because it carries the length of Buffer in and a length the
// callee may write back.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_POINTER)(IN CONST EFI_GUID *Guid,
                                                         IN UINTN TokenNumber,
                                                         IN OUT UINTN *SizeOfValue,
                                                         IN VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_BOOLEAN)(IN CONST EFI_GUID *Guid,
                                                         IN UINTN TokenNumber, IN BOOLEAN Value);
typedef VOID(EFIAPI *EFI_PCD_PROTOCOL_CALLBACK)(IN EFI_GUID *Guid OPTIONAL, IN UINTN CallBackToken,
                                                IN OUT VOID *TokenData, IN UINTN TokenDataSize);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_CALLBACK_ON_SET)(
    IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN CallBackToken,
    IN EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
// Takes the same GUID, token and function that CallbackOnSet was given, since those three together
// name the registration to remove.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_CANCEL_CALLBACK)(
    IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN CallBackToken,
    IN EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
// TokenNumber is in and out: each call replaces the token passed in with the next one in the
// space, so a caller walks a space by feeding each result back.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_GET_NEXT_TOKEN)(IN CONST EFI_GUID *Guid,
                                                            IN OUT UINTN *TokenNumber);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE)(IN OUT CONST EFI_GUID **Guid);

// Firmware fills this table and callers reach each service by its position, so the members must
// stay in this order; a reordering still compiles but calls the wrong service.
typedef struct {
  EFI_PCD_PROTOCOL_SET_SKU SetSku;
  EFI_PCD_PROTOCOL_GET_8 Get8;
  EFI_PCD_PROTOCOL_GET_16 Get16;
  EFI_PCD_PROTOCOL_GET_32 Get32;
  EFI_PCD_PROTOCOL_GET_64 Get64;
  EFI_PCD_PROTOCOL_GET_POINTER GetPtr;
  EFI_PCD_PROTOCOL_GET_BOOLEAN GetBool;
  EFI_PCD_PROTOCOL_GET_SIZE GetSize;
  EFI_PCD_PROTOCOL_SET_8 Set8;
  EFI_PCD_PROTOCOL_SET_16 Set16;
  EFI_PCD_PROTOCOL_SET_32 Set32;
  EFI_PCD_PROTOCOL_SET_64 Set64;
  EFI_PCD_PROTOCOL_SET_POINTER SetPtr;
  EFI_PCD_PROTOCOL_SET_BOOLEAN SetBool;
  EFI_PCD_PROTOCOL_CALLBACK_ON_SET CallbackOnSet;
  EFI_PCD_PROTOCOL_CANCEL_CALLBACK CancelCallback;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN GetNextToken;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE GetNextTokenSpace;
} EFI_PCD_PROTOCOL;

// Eighteen function pointers of 8 bytes each give 144, so adding or dropping a member stops the
// build; the figure holds only for a 64-bit target.
static_assert(sizeof(EFI_PCD_PROTOCOL) == 144, "PCD protocol size");

#endif // PROTOCOL_PCD_H_
