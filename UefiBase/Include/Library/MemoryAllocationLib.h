/** @file
  Pool allocation over boot services, always of EfiBootServicesData.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef MEMORY_ALLOCATION_LIB_H_
#define MEMORY_ALLOCATION_LIB_H_

#include <Uefi.h>

/**
  Allocates pool of EfiBootServicesData; from the start of ExitBootServices,
  a slot of the small static area instead.

  @param[in] AllocationSize  Bytes to allocate.

  @return The buffer, or NULL on any failure (after ExitBootServices began:
          more than 64 bytes, or every slot in use).
**/
VOID *EFIAPI AllocatePool(IN UINTN AllocationSize);

/**
  Allocates as AllocatePool does and fills the buffer with 0.

  @param[in] AllocationSize  Bytes to allocate.

  @return The buffer, or NULL on any failure.
**/
VOID *EFIAPI AllocateZeroPool(IN UINTN AllocationSize);

/**
  Frees a buffer of AllocatePool. A static slot is released; pool freed after
  ExitBootServices began stays where it is, since the memory map must not
  change. The boot service's status is not examined.

  @param[in] Buffer  The buffer.
**/
VOID EFIAPI FreePool(IN VOID *Buffer);

#endif // MEMORY_ALLOCATION_LIB_H_
