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

// Registers for the start of ExitBootServices (the group signalled before it,
// and ExitBootServices itself): from then on the calls above are served from a
// small static area, since pool may no longer be used.
EFI_STATUS EFIAPI UefiMemoryAllocationLibConstructor(VOID);
VOID EFIAPI MemoryAllocationExitBootServicesNotify(IN EFI_EVENT Event, IN VOID *Context);
// Closes the constructor's events, for an image that is about to be unloaded.
EFI_STATUS EFIAPI UefiMemoryAllocationLibDestructor(VOID);

#endif // MEMORY_ALLOCATION_LIB_H_
