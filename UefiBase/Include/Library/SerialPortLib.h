/** @file
  Polled output on the platform's PL011 console UART.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef SERIAL_PORT_LIB_H_
#define SERIAL_PORT_LIB_H_

#include <Base.h>

/**
  Sets the console UART up (about 115,200 baud, 8 data bits, no parity, one stop
  bit, FIFOs on), unless earlier firmware already has.

  @retval RETURN_SUCCESS  Always.
**/
RETURN_STATUS EFIAPI SerialPortInitialize(VOID);

/**
  Sends bytes, waiting for room in the transmit FIFO before each.

  @param[in] Buffer         The bytes, or NULL.
  @param[in] NumberOfBytes  How many.

  @return NumberOfBytes, or 0 when Buffer is NULL.
**/
UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes);

#endif // SERIAL_PORT_LIB_H_
