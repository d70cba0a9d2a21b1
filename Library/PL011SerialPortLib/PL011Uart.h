/** @file
  The console PL011: its registers and the line settings the firmware programs.
**/
#ifndef PL011_UART_H_
#define PL011_UART_H_

#include <Base.h>

// The UART's register block lies at PcdPl011Base, a build setting of the
// board profile.

// Register offsets.
#define UARTDR    0x000u // transmit data, one byte at a time
#define UARTECR   0x004u // write: clear receive errors
#define UARTFR    0x018u
#define UARTIBRD  0x024u
#define UARTFBRD  0x028u
#define UARTLCR_H 0x02Cu
#define UARTCR    0x030u

// UARTFR
#define UARTFR_TXFF 0x020u // transmit FIFO full
#define UARTFR_TXFE 0x080u // transmit FIFO empty

// UARTLCR_H
#define UARTLCR_H_FEN    0x10u // FIFOs enabled
#define UARTLCR_H_WLEN_8 0x60u // eight data bits

// UARTCR
#define UARTCR_UARTEN 0x001u
#define UARTCR_TXE    0x100u
#define UARTCR_RXE    0x200u

// 8 data bits, no parity, one stop bit, FIFOs on; divisor 54 + 16/64 =
// UARTCLK / (16 x baud).
#define PL011_LINE_CONTROL   (UARTLCR_H_WLEN_8 | UARTLCR_H_FEN)
#define PL011_INTEGER_BRD    0x36u
#define PL011_FRACTIONAL_BRD 0x10u
#define PL011_CONTROL        (UARTCR_UARTEN | UARTCR_TXE | UARTCR_RXE)

#endif // PL011_UART_H_
