/** @file
  What the serial port library class takes from the serial I/O protocol: the
  line's parity and stop bits, and the control bits that SerialPortSetControl
  and SerialPortGetControl exchange.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_SERIAL_IO_H_
#define PROTOCOL_SERIAL_IO_H_

#include <Uefi.h>

typedef enum {
  DefaultParity,
  NoParity,
  EvenParity,
  OddParity,
  MarkParity,
  SpaceParity
} EFI_PARITY_TYPE;

typedef enum { DefaultStopBits, OneStopBit, OneFiveStopBits, TwoStopBits } EFI_STOP_BITS_TYPE;

// Control bits that a caller can set.
#define EFI_SERIAL_DATA_TERMINAL_READY          0x00000001u
#define EFI_SERIAL_REQUEST_TO_SEND              0x00000002u
#define EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE     0x00001000u
#define EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE     0x00002000u
#define EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE 0x00004000u

// Control bits that only report the line and the buffers.
#define EFI_SERIAL_CLEAR_TO_SEND       0x00000010u
#define EFI_SERIAL_DATA_SET_READY      0x00000020u
#define EFI_SERIAL_RING_INDICATE       0x00000040u
#define EFI_SERIAL_CARRIER_DETECT      0x00000080u
#define EFI_SERIAL_INPUT_BUFFER_EMPTY  0x00000100u
#define EFI_SERIAL_OUTPUT_BUFFER_EMPTY 0x00000200u

#endif // PROTOCOL_SERIAL_IO_H_
