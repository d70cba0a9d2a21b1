/** @file
  Recorded register writes. The register access always happens; a record of it
  goes to the platform's recording protocol while one can be made: once the
  protocol has been found, and until ExitBootServices, after which boot
  services are gone and nothing is replayed any more.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/MmioRecord.h>

#include "MmioRecordLibInternal.h"

namespace {

MMIO_RECORD_PROTOCOL *mMmioRecord;   // NULL until found
BOOLEAN mMmioRecordDisabled = FALSE; // set once, at ExitBootServices
EFI_EVENT mMmioRecordExitBootServicesEvent;

VOID EFIAPI MmioRecordExitBootServicesNotify(IN EFI_EVENT, IN VOID *) {
  mMmioRecordDisabled = TRUE;
}

} // namespace

EFI_STATUS EFIAPI MmioRecordReady(VOID) {
  if (mMmioRecordDisabled) {
    return EFI_UNSUPPORTED;
  }
  if (mMmioRecord != NULL) {
    return EFI_SUCCESS;
  }
  // A failed lookup caches nothing: the protocol may be installed later.
  MMIO_RECORD_PROTOCOL *Found = NULL;
  CONST EFI_STATUS Status = gBS->LocateProtocol(&gMmioRecordProtocolGuid, NULL, (VOID **)&Found);
  if (!EFI_ERROR(Status)) {
    mMmioRecord = Found;
  }
  return Status;
}

VOID EFIAPI MmioWrite32Record(IN UINTN Address, IN UINT32 Value) {
  MmioWrite32(Address, Value);
  if (MmioRecordReady() == EFI_SUCCESS) {
    mMmioRecord->Record(mMmioRecord, MMIO_RECORD_OPERATION_WRITE, MMIO_RECORD_WIDTH_32, Address, 1,
                        &Value);
  }
}

VOID EFIAPI MmioAndThenOr32Record(IN UINTN Address, IN UINT32 OrData, IN UINT32 ClearMask) {
  MmioWrite32(Address, (MmioRead32(Address) & ~ClearMask) | OrData);
  if (MmioRecordReady() == EFI_SUCCESS) {
    UINT32 AndData = ~ClearMask;
    mMmioRecord->Record(mMmioRecord, MMIO_RECORD_OPERATION_RMW, MMIO_RECORD_WIDTH_32, Address,
                        (UINTN)&OrData, &AndData);
  }
}

EFI_STATUS EFIAPI MmioRecordLibConstructor(VOID) {
  return gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK,
                          MmioRecordExitBootServicesNotify, NULL,
                          &mMmioRecordExitBootServicesEvent);
}

// The library's constructor in the image's start-up list. Start-up goes on
// whatever the registration gave, and an error status would stop the image
// in EDK II's generated list.
EFI_STATUS EFIAPI MmioRecordLibStart(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  MmioRecordLibConstructor();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MmioRecordLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (mMmioRecordExitBootServicesEvent != NULL) {
    gBS->CloseEvent(mMmioRecordExitBootServicesEvent);
    mMmioRecordExitBootServicesEvent = NULL;
  }
  return EFI_SUCCESS;
}
