/** @file
  UEFI base types: status codes, GUIDs, handles, events and task priority levels.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef UEFI_BASE_TYPE_H_
#define UEFI_BASE_TYPE_H_

#include <Base.h>

// EFI_STATUS is the same type as RETURN_STATUS, so the EFI_ codes below are the RETURN_ codes
// under other names and EFI_ERROR tests a status exactly as RETURN_ERROR does.
typedef RETURN_STATUS EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

// Fields of 4, 2, 2 and 8 bytes give 16 bytes with no padding between them.
typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
} EFI_GUID;

#define EFI_SUCCESS           RETURN_SUCCESS
#define EFI_INVALID_PARAMETER RETURN_INVALID_PARAMETER
#define EFI_UNSUPPORTED       RETURN_UNSUPPORTED
#define EFI_BUFFER_TOO_SMALL  RETURN_BUFFER_TOO_SMALL
#define EFI_NOT_READY         RETURN_NOT_READY
#define EFI_DEVICE_ERROR      RETURN_DEVICE_ERROR
#define EFI_OUT_OF_RESOURCES  RETURN_OUT_OF_RESOURCES
#define EFI_NOT_FOUND         RETURN_NOT_FOUND
#define EFI_NO_RESPONSE       RETURN_NO_RESPONSE
#define EFI_TIMEOUT           RETURN_TIMEOUT
#define EFI_NOT_STARTED       RETURN_NOT_STARTED
#define EFI_ALREADY_STARTED   RETURN_ALREADY_STARTED
#define EFI_ABORTED           RETURN_ABORTED

#define EFI_ERROR(Status) RETURN_ERROR(Status)

#define TPL_APPLICATION 4
#define TPL_CALLBACK    8
#define TPL_NOTIFY      16
#define TPL_HIGH_LEVEL  31

#ifdef __cplusplus
// Compares Data1, Data2 and Data3 first, then Data4 byte by byte, returning false at the first
// difference; it exists only for C++ because it takes references.
inline bool CompareGuid(const EFI_GUID &A, const EFI_GUID &B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) {
    return false;
  }
  for (UINTN Index = 0; Index < 8; Index++) {
    if (A.Data4[Index] != B.Data4[Index]) {
      return false;
    }
  }
  return true;
}
#endif

#endif // UEFI_BASE_TYPE_H_
