/** @file
  The hardware mutex block shared with the chip's other processor domains.
  The messages call this firmware's domain "AP".
**/
#ifndef HW_MUTEX_LIB_H_
#define HW_MUTEX_LIB_H_

#include <Uefi.h>

// C linkage, as for every library class of an EDK II package: modules written
// in C link against it too. The block's registers lie at PcdHwMutexBase, a
// build setting of the board profile.
extern "C" {

EFI_STATUS EFIAPI HwMutexLock(IN UINT8 MutexId, IN UINT8 Owner);
EFI_STATUS EFIAPI HwMutexUnlock(IN UINT8 MutexId, IN UINT8 Owner);

} // extern "C"

#endif // HW_MUTEX_LIB_H_
