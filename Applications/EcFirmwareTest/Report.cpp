/** @file
  Results on the console UART, one line each, then the summary line that the
  runner reads and the power-off. Only the UART and the runtime services are
  used, so all of it works after ExitBootServices.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr UINTN REPORT_LINE_SIZE = 200;

UINTN mPassed;
UINTN mFailed;

VOID Send(IN CONST CHAR8 *Prefix, IN CONST CHAR8 *Format, IN VA_LIST Marker) {
  CHAR8 Line[REPORT_LINE_SIZE];
  UINTN Length = AsciiSPrint(Line, sizeof(Line), "EcFirmwareTest: %a", Prefix);
  Length += AsciiVSPrint(Line + Length, sizeof(Line) - Length, Format, Marker);
  Length += AsciiSPrint(Line + Length, sizeof(Line) - Length, "\n");
  SerialPortWrite(reinterpret_cast<UINT8 *>(Line), Length);
}

} // namespace

VOID EFIAPI Check(IN BOOLEAN Passed, IN CONST CHAR8 *Format, ...) {
  if (Passed) {
    mPassed++;
  } else {
    mFailed++;
  }
  VA_LIST Marker;
  VA_START(Marker, Format);
  Send(Passed ? "ok: " : "FAILED: ", Format, Marker);
  VA_END(Marker);
}

VOID EFIAPI Note(IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  Send("", Format, Marker);
  VA_END(Marker);
}

VOID EFIAPI Finish(IN CONST CHAR8 *Run) {
  Note("run %a: %d passed, %d failed", Run, (INT32)mPassed, (INT32)mFailed);
  // The runtime services outlive ExitBootServices; the system table keeps
  // pointing at them.
  gST->RuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  for (;;) {
  }
}
