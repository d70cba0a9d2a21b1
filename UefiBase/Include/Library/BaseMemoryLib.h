/** @file
  Memory copy and fill.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef BASE_MEMORY_LIB_H_
#define BASE_MEMORY_LIB_H_

#include <Base.h>

/**
  Copies bytes; correct for overlapping ranges in either direction.

  @param[out] Destination  Where the bytes go.
  @param[in]  Source       Where they come from.
  @param[in]  Length       How many.

  @return Destination.
**/
VOID *EFIAPI CopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length);

/**
  Fills bytes with one value.

  @param[out] Buffer  The bytes.
  @param[in]  Length  How many.
  @param[in]  Value   The value.

  @return Buffer.
**/
VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);

/**
  Fills bytes with 0.

  @param[out] Buffer  The bytes.
  @param[in]  Length  How many.

  @return Buffer.
**/
VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length);

#endif // BASE_MEMORY_LIB_H_
