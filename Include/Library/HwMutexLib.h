/** @file
  The hardware mutex block shared with the chip's other processor domains.
  The messages call this firmware's domain "AP".

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef HW_MUTEX_LIB_H_
#define HW_MUTEX_LIB_H_

#include <Uefi.h>

// C linkage, as for every library class of an EDK II package: modules written
// in C link against it too. The block's registers lie at PcdHwMutexBase, a
// build setting of the board profile.
#ifdef __cplusplus
extern "C" {
#endif

/**
  Takes a mutex: writes Owner until the mutex reads it back, up to 1,000
  times, 100 us apart. Uses no boot service.

  @param[in] MutexId  The mutex.
  @param[in] Owner    This domain's owner value; never 0.

  @retval EFI_SUCCESS  The mutex is held by Owner, also when it already was.
  @retval EFI_TIMEOUT  Another holder kept it through every attempt.
**/
EFI_STATUS EFIAPI HwMutexLock(IN UINT8 MutexId, IN UINT8 Owner);

/**
  Gives a mutex back: writes Owner until the mutex no longer reads it, up to
  1,000 times, 100 us apart. Uses no boot service.

  @param[in] MutexId  The mutex.
  @param[in] Owner    This domain's owner value.

  @retval EFI_SUCCESS      The mutex was given back, or was already free.
  @retval EFI_UNSUPPORTED  Another domain holds it; nothing was written.
  @retval EFI_TIMEOUT      It still read Owner after every attempt.
**/
EFI_STATUS EFIAPI HwMutexUnlock(IN UINT8 MutexId, IN UINT8 Owner);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // HW_MUTEX_LIB_H_
