/** @file
  The console PL011: its registers and the line settings the firmware programs.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PL011_UART_H_
#define PL011_UART_H_

#include <Base.h>

// The UART's register block lies at PcdPl011Base, its reference clock
// (UARTCLK) runs at PcdPl011ClockFrequency: build settings of the board
// profile.

// Register offsets.
constexpr UINTN UARTDR = 0x000u;  // transmit data, one byte at a time; receive data
constexpr UINTN UARTECR = 0x004u; // write: clear receive errors
constexpr UINTN UARTFR = 0x018u;
constexpr UINTN UARTIBRD = 0x024u;
constexpr UINTN UARTFBRD = 0x028u;
constexpr UINTN UARTLCR_H = 0x02Cu;
constexpr UINTN UARTCR = 0x030u;

// UARTDR, read: the received byte in bits 7:0, its error flags above.
constexpr UINT32 UARTDR_DATA = 0x0FFu;

// UARTFR. The modem status bits are set while their input is asserted.
constexpr UINT32 UARTFR_CTS = 0x001u;
constexpr UINT32 UARTFR_DSR = 0x002u;
constexpr UINT32 UARTFR_DCD = 0x004u;
constexpr UINT32 UARTFR_BUSY = 0x008u; // a byte leaving the wire
constexpr UINT32 UARTFR_RXFE = 0x010u; // receive FIFO empty
constexpr UINT32 UARTFR_TXFF = 0x020u; // transmit FIFO full
constexpr UINT32 UARTFR_TXFE = 0x080u; // transmit FIFO empty
constexpr UINT32 UARTFR_RI = 0x100u;

// UARTLCR_H
constexpr UINT32 UARTLCR_H_PEN = 0x02u;       // parity on
constexpr UINT32 UARTLCR_H_EPS = 0x04u;       // even parity
constexpr UINT32 UARTLCR_H_STP2 = 0x08u;      // two stop bits
constexpr UINT32 UARTLCR_H_FEN = 0x10u;       // FIFOs enabled
constexpr UINT32 UARTLCR_H_WLEN_5 = 0x00u;    // five data bits
constexpr UINT32 UARTLCR_H_WLEN_STEP = 0x20u; // one data bit more
constexpr UINT32 UARTLCR_H_WLEN_8 = 0x60u;    // eight data bits
constexpr UINT32 UARTLCR_H_SPS = 0x80u;       // stick parity: the bit is !EPS

// UARTCR
constexpr UINT32 UARTCR_UARTEN = 0x001u;
constexpr UINT32 UARTCR_LBE = 0x080u; // loopback
constexpr UINT32 UARTCR_TXE = 0x100u;
constexpr UINT32 UARTCR_RXE = 0x200u;
constexpr UINT32 UARTCR_DTR = 0x400u;
constexpr UINT32 UARTCR_RTS = 0x800u;
constexpr UINT32 UARTCR_RTSEN = 0x4000u; // RTS flow control
constexpr UINT32 UARTCR_CTSEN = 0x8000u; // CTS flow control

// 8 data bits, no parity, one stop bit, FIFOs on; divisor 54 + 16/64 =
// UARTCLK / (16 x baud).
constexpr UINT32 PL011_LINE_CONTROL = UARTLCR_H_WLEN_8 | UARTLCR_H_FEN;
constexpr UINT32 PL011_INTEGER_BRD = 0x36u;
constexpr UINT32 PL011_FRACTIONAL_BRD = 0x10u;
constexpr UINT32 PL011_CONTROL = UARTCR_UARTEN | UARTCR_TXE | UARTCR_RXE;

// The default line of SerialPortSetAttributes, and the deepest receive FIFO.
constexpr UINT64 PL011_DEFAULT_BAUD_RATE = 115200u;
constexpr UINT32 PL011_FIFO_DEPTH = 32u;

// The baud rate divisor, in 64ths: its integer part goes to UARTIBRD (1 to
// 65535), its fraction to UARTFBRD; 65535 takes no fraction.
constexpr UINT32 PL011_BRD_FRACTION_BITS = 6u;
constexpr UINT64 PL011_BRD_MIN = 1ull << PL011_BRD_FRACTION_BITS;
constexpr UINT64 PL011_BRD_MAX = 0xFFFFull << PL011_BRD_FRACTION_BITS;

#endif // PL011_UART_H_
