/** @file
  Polled output on the platform's PL011 console UART.
**/
#ifndef SERIAL_PORT_LIB_H_
#define SERIAL_PORT_LIB_H_

#include <Base.h>

RETURN_STATUS EFIAPI SerialPortInitialize(VOID);
UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes);

#endif // SERIAL_PORT_LIB_H_
