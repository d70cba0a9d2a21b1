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

// Registers for ExitBootServices: from then on the calls above are served from
// a small static area, since pool may no longer be used.
EFI_STATUS EFIAPI UefiMemoryAllocationLibConstructor(VOID);
VOID EFIAPI MemoryAllocationExitBootServicesNotify(IN EFI_EVENT Event, IN VOID *Context);

#endif // MEMORY_ALLOCATION_LIB_H_
