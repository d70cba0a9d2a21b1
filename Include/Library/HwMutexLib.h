/** @file
  The hardware mutex block shared with the chip's other processor domains.
  The messages call this firmware's domain "AP".
**/
#ifndef HW_MUTEX_LIB_H_
#define HW_MUTEX_LIB_H_

#include <Uefi.h>

// The mutex block's registers: a build setting of the board profile, kept in
// the image where it can be read and patched.
extern "C" CONST volatile UINTN PcdHwMutexBase;

EFI_STATUS EFIAPI HwMutexLock(IN UINT8 MutexId, IN UINT8 Owner);
EFI_STATUS EFIAPI HwMutexUnlock(IN UINT8 MutexId, IN UINT8 Owner);

#endif // HW_MUTEX_LIB_H_
