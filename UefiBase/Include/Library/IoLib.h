/** @file
  Register accesses: exactly one access of the named width at the physical
  address, in program order. The build chooses the instance: volatile accesses
  on the target, the virtual board's address map on the host.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef IO_LIB_H_
#define IO_LIB_H_

#include <Base.h>

/**
  Reads an 8-bit register.

  @param[in] Address  The register.

  @return The value read.
**/
UINT8 EFIAPI MmioRead8(IN UINTN Address);

/**
  Writes an 8-bit register.

  @param[in] Address  The register.
  @param[in] Value    The value.

  @return Value.
**/
UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value);

/**
  Reads a 32-bit register.

  @param[in] Address  The register, 4-byte aligned.

  @return The value read.
**/
UINT32 EFIAPI MmioRead32(IN UINTN Address);

/**
  Writes a 32-bit register.

  @param[in] Address  The register, 4-byte aligned.
  @param[in] Value    The value.

  @return Value.
**/
UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value);

#endif // IO_LIB_H_
