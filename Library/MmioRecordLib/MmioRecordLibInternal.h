/** @file
  The recording library's state as its tests reach it. Private to the
  recording library and its tests.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef MMIO_RECORD_LIB_INTERNAL_H_
#define MMIO_RECORD_LIB_INTERNAL_H_

#include <Library/MmioRecordLib.h>

/**
  Tells whether a record can be made, looking the recording protocol up
  until it is found. A failed lookup caches nothing: the protocol may be
  installed later.

  @retval EFI_SUCCESS      The protocol is known.
  @retval EFI_UNSUPPORTED  ExitBootServices has happened: nothing is recorded
                           any more.
  @retval Others           The status of the failed lookup.
**/
EFI_STATUS EFIAPI MmioRecordReady(VOID);

#endif // MMIO_RECORD_LIB_INTERNAL_H_
