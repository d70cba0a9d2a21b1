/** @file
  Pool allocation over boot services, always of EfiBootServicesData.
**/
#ifndef MEMORY_ALLOCATION_LIB_H_
#define MEMORY_ALLOCATION_LIB_H_

#include <Uefi.h>

// NULL on any failure.
VOID *EFIAPI AllocatePool(IN UINTN AllocationSize);
VOID *EFIAPI AllocateZeroPool(IN UINTN AllocationSize);
// The status of the boot service is ignored.
VOID EFIAPI FreePool(IN VOID *Buffer);

#endif // MEMORY_ALLOCATION_LIB_H_
