/** @file
  What every C++ source of the package sees first in an EDK II build, forced
  in by the INF files' CXX_FLAGS. MdePkg's library-class headers declare
  their functions without C linkage guards, so that a C++ source including
  them directly would call mangled names that no library defines and the
  link would fail. Included here first, inside C linkage, their include
  guards make the sources' own includes of them empty.

  Every MdePkg library class that a source of the package includes is listed
  here; the module's AutoGen.h already holds PcdLib with C linkage.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef CXX_PRELUDE_H_
#define CXX_PRELUDE_H_

// The UEFI types that UefiBootServicesTableLib.h needs, also in BASE modules.
#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>
#include <Library/UefiBootServicesTableLib.h>

#ifdef __cplusplus
}
#endif

#endif // CXX_PRELUDE_H_
