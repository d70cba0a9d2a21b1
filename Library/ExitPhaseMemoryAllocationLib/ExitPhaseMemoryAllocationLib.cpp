/** @file
  Pool allocation over boot services: always EfiBootServicesData, NULL on any
  failure.

  Callers keep using the EC from their ExitBootServices notifications, when
  the memory map has been handed over and pool may no longer be allocated or
  freed. From the moment ExitBootServices begins, the same calls are served
  from a small static area instead: enough for the largest EC exchange, the
  40-byte information record, which holds five buffers at once (answer 40,
  payload 1, request packet 40, request frame 10, response frame 50 bytes).
  A request that does not fit gets NULL.

  ExitBootServices begins with the group signalled before its own
  notifications: another driver's ExitBootServices notification may run
  before this library's (registered earlier at the same level, or at a higher
  one) and must already find the static area. The ExitBootServices
  notification stays for firmware that does not signal that group.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Guid/EventGroup.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr UINTN EXIT_PHASE_SLOT_COUNT = 5;
constexpr UINTN EXIT_PHASE_SLOT_SIZE = 64;

EFI_EVENT mExitBootServicesEvent;
EFI_EVENT mBeforeExitBootServicesEvent;
BOOLEAN mAfterExitBootServices;

alignas(16) UINT8 mExitPhasePool[EXIT_PHASE_SLOT_COUNT][EXIT_PHASE_SLOT_SIZE];
BOOLEAN mExitPhaseSlotInUse[EXIT_PHASE_SLOT_COUNT];

VOID *ExitPhaseAllocate(IN UINTN AllocationSize) {
  if (AllocationSize > EXIT_PHASE_SLOT_SIZE) {
    return NULL;
  }
  for (UINTN Slot = 0; Slot < EXIT_PHASE_SLOT_COUNT; Slot++) {
    if (!mExitPhaseSlotInUse[Slot]) {
      mExitPhaseSlotInUse[Slot] = TRUE;
      return mExitPhasePool[Slot];
    }
  }
  return NULL;
}

// TRUE if the buffer came from the static area (it is then released).
BOOLEAN ExitPhaseFree(IN VOID *Buffer) {
  UINTN Address = (UINTN)Buffer;
  UINTN Start = (UINTN)mExitPhasePool;
  if (Address < Start || Address >= Start + sizeof(mExitPhasePool)) {
    return FALSE;
  }
  mExitPhaseSlotInUse[(Address - Start) / EXIT_PHASE_SLOT_SIZE] = FALSE;
  return TRUE;
}

VOID EFIAPI MemoryAllocationExitBootServicesNotify(IN EFI_EVENT, IN VOID *) {
  mAfterExitBootServices = TRUE;
}

} // namespace

VOID *EFIAPI AllocatePool(IN UINTN AllocationSize) {
  if (mAfterExitBootServices) {
    return ExitPhaseAllocate(AllocationSize);
  }
  VOID *Buffer = NULL;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, AllocationSize, &Buffer))) {
    return NULL;
  }
  return Buffer;
}

VOID *EFIAPI AllocateZeroPool(IN UINTN AllocationSize) {
  VOID *Buffer = AllocatePool(AllocationSize);
  if (Buffer != NULL) {
    ZeroMem(Buffer, AllocationSize);
  }
  return Buffer;
}

// Pool obtained before ExitBootServices began and freed after it stays where
// it is: the memory map the OS is handed must not change.
VOID EFIAPI FreePool(IN VOID *Buffer) {
  if (ExitPhaseFree(Buffer) || mAfterExitBootServices) {
    return;
  }
  gBS->FreePool(Buffer);
}

// Start-up goes on without the area when an event cannot be created: an error
// status would stop the image in EDK II's generated start-up list.
EFI_STATUS EFIAPI ExitPhaseMemoryAllocationLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK,
                   MemoryAllocationExitBootServicesNotify, NULL, &mExitBootServicesEvent);
  gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, MemoryAllocationExitBootServicesNotify, NULL,
                     &gEfiEventBeforeExitBootServicesGuid, &mBeforeExitBootServicesEvent);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ExitPhaseMemoryAllocationLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (mExitBootServicesEvent != NULL) {
    gBS->CloseEvent(mExitBootServicesEvent);
    mExitBootServicesEvent = NULL;
  }
  if (mBeforeExitBootServicesEvent != NULL) {
    gBS->CloseEvent(mBeforeExitBootServicesEvent);
    mBeforeExitBootServicesEvent = NULL;
  }
  return EFI_SUCCESS;
}
