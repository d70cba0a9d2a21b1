/** @file
  Recorded register writes: each performs the write, then hands a description
  of it to the platform's recording protocol, until ExitBootServices.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef MMIO_RECORD_LIB_H_
#define MMIO_RECORD_LIB_H_

#include <Uefi.h>

// C linkage, as for every library class of an EDK II package: modules written
// in C link against it too.
#ifdef __cplusplus
extern "C" {
#endif

/**
  Writes a 32-bit register, then records the write while a record can be
  made: once the recording protocol has been found, until ExitBootServices.

  @param[in] Address  The register.
  @param[in] Value    The value.
**/
VOID EFIAPI MmioWrite32Record(IN UINTN Address, IN UINT32 Value);

/**
  Reads a 32-bit register, clears the bits of ClearMask, sets those of
  OrData and writes the result back, then records the operation as
  MmioWrite32Record does: the OR value and the AND value ~ClearMask, neither
  the value read nor the value written.

  @param[in] Address    The register.
  @param[in] OrData     Bits to set.
  @param[in] ClearMask  Bits to clear.
**/
VOID EFIAPI MmioAndThenOr32Record(IN UINTN Address, IN UINT32 OrData, IN UINT32 ClearMask);

/**
  Registers the ExitBootServices notification that ends recording. The
  library's destructor, for an image that is about to be unloaded, closes the
  event again.

  @retval EFI_SUCCESS  The notification is registered.
  @retval Others       The status of the failed registration.
**/
EFI_STATUS EFIAPI MmioRecordLibConstructor(VOID);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // MMIO_RECORD_LIB_H_
