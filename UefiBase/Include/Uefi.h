/** @file
  Everything a UEFI driver module sees of the UEFI standard: base types and tables.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef UEFI_H_
#define UEFI_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiTables.h>

#endif // UEFI_H_
