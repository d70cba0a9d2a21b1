/** @file
  Dynamic-ex PCD access through the PI PCD protocol, located on first use and
  cached for the life of the image.
**/
#ifndef PCD_LIB_H_
#define PCD_LIB_H_

#include <Uefi.h>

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

#define PcdGetExBool(Guid, TokenName)        LibPcdGetExBool(&(Guid), (TokenName))
#define PcdSetExBool(Guid, TokenName, Value) LibPcdSetExBoolS(&(Guid), (TokenName), (Value))

#endif // PCD_LIB_H_
