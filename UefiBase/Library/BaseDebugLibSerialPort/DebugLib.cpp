/** @file
  Debug output on the serial console: the build's level filter, one message
  buffer per call, and assertions that act as the property mask says.
  Nothing here uses a boot service, so it keeps working after ExitBootServices.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

namespace {

// Levels that DebugPrint sends: errors and informational notes.
constexpr UINTN DEBUG_PRINT_ERROR_LEVEL = DEBUG_ERROR | DEBUG_INFO;
// One message and its NUL: longer text is cut to 255 characters.
constexpr UINTN MAX_DEBUG_MESSAGE_LENGTH = 256;

VOID SendMessage(IN CONST CHAR8 *Message, IN UINTN Length) {
  SerialPortWrite((UINT8 *)Message, Length);
}

} // namespace

// The console comes up with the library, before anything can print.
RETURN_STATUS EFIAPI BaseDebugLibSerialPortConstructor(VOID) {
  return SerialPortInitialize();
}

VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...) {
  if ((ErrorLevel & DEBUG_PRINT_ERROR_LEVEL) == 0) {
    return;
  }
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  VA_END(Marker);
  SendMessage(Buffer, Length);
}

VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber,
                        IN CONST CHAR8 *Description) {
  // Sent whatever the print level and the guarded-print bit say.
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN Length = AsciiSPrint(Buffer, sizeof(Buffer), "ASSERT [%a] %a(%d): %a\n", gEfiCallerBaseName,
                             FileName, (INT32)LineNumber, Description);
  SendMessage(Buffer, Length);

  UINT8 Mask = PcdGet8(PcdDebugPropertyMask);
  if ((Mask & DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED) != 0) {
    CpuBreakpoint();
  } else if ((Mask & DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED) != 0) {
    CpuDeadLoop();
  }
}

BOOLEAN EFIAPI DebugAssertEnabled(VOID) {
  return (PcdGet8(PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0;
}

BOOLEAN EFIAPI DebugPrintEnabled(VOID) {
  return (PcdGet8(PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_PRINT_ENABLED) != 0;
}

BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel) {
  // The build enables every level here; DebugPrint's own filter decides.
  return (ErrorLevel & MAX_UINT32) != 0;
}
