// STUB: replaced by the PL011 serial port library.
#include <Library/SerialPortLib.h>

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  return RETURN_SUCCESS;
}
UINTN EFIAPI SerialPortWrite(IN UINT8 *, IN UINTN NumberOfBytes) {
  return NumberOfBytes;
}
