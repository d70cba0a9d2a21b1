/** @file
  Polled input and output on the platform's PL011 console UART.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef SERIAL_PORT_LIB_H_
#define SERIAL_PORT_LIB_H_

#include <Base.h>
#include <Protocol/SerialIo.h>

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

/**
  Receives bytes, waiting for each as long as it takes.

  @param[out] Buffer         Room for the bytes, or NULL.
  @param[in]  NumberOfBytes  How many.

  @return NumberOfBytes, or 0 when Buffer is NULL.
**/
UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes);

/**
  Tells whether a received byte is waiting.

  @retval TRUE   SerialPortRead of one byte returns at once.
  @retval FALSE  Nothing has been received.
**/
BOOLEAN EFIAPI SerialPortPoll(VOID);

/**
  Sets the settable control bits: the modem's DTR and RTS outputs, hardware
  loopback and hardware flow control; each bit not given is cleared.

  @param[in] Control  EFI_SERIAL_* bits.

  @retval RETURN_SUCCESS      The bits are set.
  @retval RETURN_UNSUPPORTED  Control holds a bit the UART cannot set
                              (software loopback, or a status bit); nothing
                              was changed.
**/
RETURN_STATUS EFIAPI SerialPortSetControl(IN UINT32 Control);

/**
  Reads the control bits: the settable ones as set, the modem's inputs and
  whether the receive and transmit FIFOs are empty.

  @param[out] Control  The EFI_SERIAL_* bits.

  @retval RETURN_SUCCESS            Control holds the bits.
  @retval RETURN_INVALID_PARAMETER  Control is NULL.
**/
RETURN_STATUS EFIAPI SerialPortGetControl(OUT UINT32 *Control);

/**
  Sets the line: baud rate, receive FIFO, parity, data and stop bits. A value
  of 0 (or the Default... member) asks for the default: 115,200 baud, the
  FIFOs on, no parity, 8 data bits, one stop bit. A UART already set up so is
  not touched; otherwise it is reprogrammed once the bytes already sent have
  left, keeping its control bits.

  @param[in, out] BaudRate          In bit/s; on return the rate the divisor
                                    reaches.
  @param[in, out] ReceiveFifoDepth  1 (no FIFO) or 32.
  @param[in, out] Timeout           Left as it is: the UART has no time-out.
  @param[in, out] Parity            Any EFI_PARITY_TYPE.
  @param[in, out] DataBits          5 to 8.
  @param[in, out] StopBits          One or two.

  @retval RETURN_SUCCESS            The line is set; each parameter holds what
                                    was set.
  @retval RETURN_INVALID_PARAMETER  A pointer is NULL or a value is out of the
                                    UART's reach; nothing was changed.
**/
RETURN_STATUS EFIAPI SerialPortSetAttributes(IN OUT UINT64 *BaudRate,
                                             IN OUT UINT32 *ReceiveFifoDepth,
                                             IN OUT UINT32 *Timeout, IN OUT EFI_PARITY_TYPE *Parity,
                                             IN OUT UINT8 *DataBits,
                                             IN OUT EFI_STOP_BITS_TYPE *StopBits);

#endif // SERIAL_PORT_LIB_H_
