/** @file
  PCD access. A PCD named in a source resolves through the module's AutoGen.h
  as EDK II's build generates it: a patchable setting is a module variable of
  the image, a dynamic-ex token goes to the PI PCD protocol, which is located
  on first use and kept for the life of the image.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PCD_LIB_H_
#define PCD_LIB_H_

#include <AutoGen.h>

#define PcdGet8(TokenName)             _PCD_GET_MODE_8_##TokenName
#define PcdGet32(TokenName)            _PCD_GET_MODE_32_##TokenName
#define PcdGet64(TokenName)            _PCD_GET_MODE_64_##TokenName
#define PatchPcdGet8(TokenName)        _gPcd_BinaryPatch_##TokenName
#define PatchPcdSet8(TokenName, Value) (_gPcd_BinaryPatch_##TokenName = (Value))

#define PcdTokenEx(Guid, TokenName)   _PCD_TOKEN_EX_##TokenName(Guid)
#define PcdGetExBool(Guid, TokenName) LibPcdGetExBool((Guid), PcdTokenEx(Guid, TokenName))
#define PcdSetExBoolS(Guid, TokenName, Value)                                                      \
  LibPcdSetExBoolS((Guid), PcdTokenEx(Guid, TokenName), (Value))

/**
  Reads a BOOLEAN dynamic-ex PCD.

  @param[in] Guid         The token space.
  @param[in] TokenNumber  The token.

  @return The value, or FALSE when the PCD protocol cannot be found.
**/
BOOLEAN EFIAPI LibPcdGetExBool(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);

/**
  Sets a BOOLEAN dynamic-ex PCD.

  @param[in] Guid         The token space.
  @param[in] TokenNumber  The token.
  @param[in] Value        The value.

  @retval EFI_SUCCESS    The value is set.
  @retval EFI_NOT_FOUND  The PCD protocol cannot be found.
  @retval Others         The PCD protocol's status.
**/
EFI_STATUS EFIAPI LibPcdSetExBoolS(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value);

#endif // PCD_LIB_H_
