/** @file
  The dead loop that an assertion stops in.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseLib.h>

VOID EFIAPI CpuDeadLoop(VOID) {
  // Volatile so that the loop stays in the image and a debugger can end it by
  // writing a non-zero index.
  volatile UINTN Index = 0;
  while (Index == 0) {
    CpuPause();
  }
}
