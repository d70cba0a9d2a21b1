/** @file
  The console PL011: its registers and the line settings the firmware programs.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PL011_UART_H_
#define PL011_UART_H_

#include <Base.h>

// The UART's register block lies at PcdPl011Base, a build setting of the
// board profile.

// Register offsets.
constexpr UINTN UARTDR = 0x000u;  // transmit data, one byte at a time
constexpr UINTN UARTECR = 0x004u; // write: clear receive errors
constexpr UINTN UARTFR = 0x018u;
constexpr UINTN UARTIBRD = 0x024u;
constexpr UINTN UARTFBRD = 0x028u;
constexpr UINTN UARTLCR_H = 0x02Cu;
constexpr UINTN UARTCR = 0x030u;

// UARTFR
constexpr UINT32 UARTFR_TXFF = 0x020u; // transmit FIFO full
constexpr UINT32 UARTFR_TXFE = 0x080u; // transmit FIFO empty

// UARTLCR_H
constexpr UINT32 UARTLCR_H_FEN = 0x10u;    // FIFOs enabled
constexpr UINT32 UARTLCR_H_WLEN_8 = 0x60u; // eight data bits

// UARTCR
constexpr UINT32 UARTCR_UARTEN = 0x001u;
constexpr UINT32 UARTCR_TXE = 0x100u;
constexpr UINT32 UARTCR_RXE = 0x200u;

// 8 data bits, no parity, one stop bit, FIFOs on; divisor 54 + 16/64 =
// UARTCLK / (16 x baud).
constexpr UINT32 PL011_LINE_CONTROL = UARTLCR_H_WLEN_8 | UARTLCR_H_FEN;
constexpr UINT32 PL011_INTEGER_BRD = 0x36u;
constexpr UINT32 PL011_FRACTIONAL_BRD = 0x10u;
constexpr UINT32 PL011_CONTROL = UARTCR_UARTEN | UARTCR_TXE | UARTCR_RXE;

#endif // PL011_UART_H_
