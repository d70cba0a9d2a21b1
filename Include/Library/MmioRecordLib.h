/** @file
  Recorded register writes: each performs the write, then hands a description
  of it to the platform's recording protocol, until ExitBootServices.
**/
#ifndef MMIO_RECORD_LIB_H_
#define MMIO_RECORD_LIB_H_

#include <Uefi.h>

// C linkage, as for every library class of an EDK II package: modules written
// in C link against it too.
extern "C" {

EFI_STATUS EFIAPI MmioRecordReady(VOID);
VOID EFIAPI MmioWrite32Record(IN UINTN Address, IN UINT32 Value);
VOID EFIAPI MmioAndThenOr32Record(IN UINTN Address, IN UINT32 OrData, IN UINT32 ClearMask);
// Registers MmioRecordExitBootServicesNotify; the status of that
// registration. The library's destructor, for an image that is about to be
// unloaded, closes the event again.
EFI_STATUS EFIAPI MmioRecordLibConstructor(VOID);
VOID EFIAPI MmioRecordExitBootServicesNotify(IN EFI_EVENT Event, IN VOID *Context);

} // extern "C"

#endif // MMIO_RECORD_LIB_H_
