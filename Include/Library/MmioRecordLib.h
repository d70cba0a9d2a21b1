/** @file
  Recorded register writes: each performs the write, then hands a description
  of it to the platform's recording protocol, until ExitBootServices.
**/
#ifndef MMIO_RECORD_LIB_H_
#define MMIO_RECORD_LIB_H_

#include <Uefi.h>

EFI_STATUS EFIAPI MmioRecordReady(VOID);
VOID EFIAPI MmioWrite32Record(IN UINTN Address, IN UINT32 Value);
VOID EFIAPI MmioAndThenOr32Record(IN UINTN Address, IN UINT32 OrData, IN UINT32 ClearMask);
EFI_STATUS EFIAPI MmioRecordLibConstructor(VOID);
VOID EFIAPI MmioRecordExitBootServicesNotify(IN EFI_EVENT Event, IN VOID *Context);
// Closes the constructor's event, for an image that is about to be unloaded.
EFI_STATUS EFIAPI MmioRecordLibDestructor(VOID);

#endif // MMIO_RECORD_LIB_H_
