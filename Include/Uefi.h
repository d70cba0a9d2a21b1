/** @file
  Everything a UEFI driver module sees of the UEFI specification.
**/
#ifndef UEFI_H_
#define UEFI_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiSpec.h>

#endif // UEFI_H_
