/** @file
  Polled output on the console PL011. No boot service is used, so the console
  stays usable after ExitBootServices.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "PL011Uart.h"

#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/SerialPortLib.h>

namespace {

UINT32 ReadRegister(UINTN Offset) {
  return MmioRead32((UINTN)PcdGet64(PcdPl011Base) + Offset);
}

VOID WriteRegister(UINTN Offset, UINT32 Value) {
  MmioWrite32((UINTN)PcdGet64(PcdPl011Base) + Offset, Value);
}

// Earlier firmware may have set the console up already; reprogramming it
// would cut off whatever that firmware is still sending.
BOOLEAN IsConfigured(VOID) {
  return (ReadRegister(UARTCR) & UARTCR_UARTEN) != 0 &&
         ReadRegister(UARTLCR_H) == PL011_LINE_CONTROL &&
         ReadRegister(UARTIBRD) == PL011_INTEGER_BRD &&
         ReadRegister(UARTFBRD) == PL011_FRACTIONAL_BRD;
}

} // namespace

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  if (IsConfigured()) {
    return RETURN_SUCCESS;
  }
  // Let queued bytes leave with the old settings before the line changes.
  while ((ReadRegister(UARTFR) & UARTFR_TXFE) == 0) {
  }
  WriteRegister(UARTCR, 0);
  WriteRegister(UARTIBRD, PL011_INTEGER_BRD);
  WriteRegister(UARTFBRD, PL011_FRACTIONAL_BRD);
  // The divisors take effect with this write.
  WriteRegister(UARTLCR_H, PL011_LINE_CONTROL);
  WriteRegister(UARTECR, 0);
  WriteRegister(UARTCR, PL011_CONTROL);
  return RETURN_SUCCESS;
}

UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  for (UINTN Index = 0; Index < NumberOfBytes; Index++) {
    while ((ReadRegister(UARTFR) & UARTFR_TXFF) != 0) {
    }
    MmioWrite8((UINTN)PcdGet64(PcdPl011Base) + UARTDR, Buffer[Index]);
  }
  return NumberOfBytes;
}
