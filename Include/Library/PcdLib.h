/** @file
  Dynamic-ex PCD access through the PI PCD protocol, located on first use and
  cached for the life of the image.
**/
#ifndef PCD_LIB_H_
#define PCD_LIB_H_

#include <Uefi.h>

BOOLEAN EFIAPI LibPcdGetExBool(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
EFI_STATUS EFIAPI LibPcdSetExBoolS(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value);

#define PcdGetExBool(Guid, TokenName)        LibPcdGetExBool(&(Guid), (TokenName))
#define PcdSetExBool(Guid, TokenName, Value) LibPcdSetExBoolS(&(Guid), (TokenName), (Value))

#endif // PCD_LIB_H_
