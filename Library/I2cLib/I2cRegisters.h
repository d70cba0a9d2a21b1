/** @file
  The I2C host controller's registers and bits, as the hardware defines them.
  Registers are 32 bits wide and are accessed 32 bits wide. Private to the I2C
  library; how the library uses them is in I2cLibInternal.h.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef I2C_REGISTERS_H_
#define I2C_REGISTERS_H_

#include <Base.h>

// Input clock of every controller. SCL = input clock / (22 x (DIV_A + 1) x
// (DIV_B + 1)).
constexpr UINT64 I2C_INPUT_CLOCK_HZ = 200000000;
constexpr UINT64 I2C_CLOCK_FACTOR = 22;

// Both FIFOs hold 16 bytes.
constexpr UINT32 I2C_FIFO_DEPTH = 16;

//
// Register offsets from a controller's base.
//
constexpr UINTN I2C_CR = 0x00;         // Control, RW
constexpr UINTN I2C_SR = 0x04;         // Status, RO: a write changes nothing
constexpr UINTN I2C_ADDR = 0x08;       // Slave address, RW: a write starts a transfer
constexpr UINTN I2C_DATA = 0x0C;       // FIFO, RW: a write queues a byte, a read takes one
constexpr UINTN I2C_ISR = 0x10;        // Interrupt status, RW: sticky, write 1 to clear
constexpr UINTN I2C_TRANS_SIZE = 0x14; // Transfer size, RW: 8 bits
constexpr UINTN I2C_TIME_OUT = 0x1C;   // SCL-low time-out in SCL periods, RW: 8 bits
constexpr UINTN I2C_IMR = 0x20;        // Interrupt mask, RO: 1 = masked
constexpr UINTN I2C_IER = 0x24;        // Interrupt enable, WO: a 1 clears the mask bit
constexpr UINTN I2C_IDR = 0x28;        // Interrupt disable, WO: a 1 sets the mask bit

//
// CR
//
constexpr UINT32 I2C_CR_RW = 1u << 0;       // 1 = master receive, 0 = master transmit
constexpr UINT32 I2C_CR_MS = 1u << 1;       // master mode
constexpr UINT32 I2C_CR_NEA = 1u << 2;      // normal (7-bit) addressing
constexpr UINT32 I2C_CR_ACKEN = 1u << 3;    // acknowledge enable
constexpr UINT32 I2C_CR_HOLD = 1u << 4;     // keep the bus (SCL low) when a message ends
constexpr UINT32 I2C_CR_SLVMON = 1u << 5;   // slave monitor mode
constexpr UINT32 I2C_CR_CLR_FIFO = 1u << 6; // empties both FIFOs; reads 1 until that has finished
constexpr UINT32 I2C_CR_DIV_B_SHIFT = 8;    // divider B, bits 13:8
constexpr UINT32 I2C_CR_DIV_B_MAX = 63;
constexpr UINT32 I2C_CR_DIV_A_SHIFT = 14; // divider A, bits 15:14
constexpr UINT32 I2C_CR_DIV_A_MAX = 3;
constexpr UINT32 I2C_CR_DIV_MASK =
    (I2C_CR_DIV_A_MAX << I2C_CR_DIV_A_SHIFT) | (I2C_CR_DIV_B_MAX << I2C_CR_DIV_B_SHIFT);
// CR's fields end at bit 15.
constexpr UINT32 I2C_CR_LOW_HALF = 0xFFFF;

//
// SR
//
constexpr UINT32 I2C_SR_RXDV = 1u << 5;  // receive data valid: the receive FIFO holds a byte
constexpr UINT32 I2C_SR_TXDV = 1u << 6;  // a byte is still to be sent
constexpr UINT32 I2C_SR_RXOVF = 1u << 7; // receive overflow
constexpr UINT32 I2C_SR_BA = 1u << 8; // bus active: from a start until its stop, or another master

//
// ISR, also the layout of IMR, IER and IDR. Bit 8 is not a source.
//
constexpr UINT32 I2C_ISR_COMP = 1u << 0;     // transfer complete, or bus held
constexpr UINT32 I2C_ISR_DATA = 1u << 1;     // receive FIFO holds 14 bytes or more
constexpr UINT32 I2C_ISR_NACK = 1u << 2;     // the slave did not acknowledge
constexpr UINT32 I2C_ISR_TO = 1u << 3;       // SCL held low longer than TIME_OUT
constexpr UINT32 I2C_ISR_SLV_RDY = 1u << 4;  // slave monitor: the slave answered
constexpr UINT32 I2C_ISR_RX_OVF = 1u << 5;   // a byte arrived with the receive FIFO full
constexpr UINT32 I2C_ISR_TX_OVF = 1u << 6;   // a byte written with the transmit FIFO full: lost
constexpr UINT32 I2C_ISR_RX_UNF = 1u << 7;   // DATA read with the receive FIFO empty
constexpr UINT32 I2C_ISR_ARB_LOST = 1u << 9; // another master won the bus
constexpr UINT32 I2C_ISR_ALL = I2C_ISR_COMP | I2C_ISR_DATA | I2C_ISR_NACK | I2C_ISR_TO |
                               I2C_ISR_SLV_RDY | I2C_ISR_RX_OVF | I2C_ISR_TX_OVF | I2C_ISR_RX_UNF |
                               I2C_ISR_ARB_LOST;

//
// ADDR
//
constexpr UINT32 I2C_ADDR_MASK = 0x3FF; // bits 9:0; a 7-bit address in bits 6:0

//
// TRANS_SIZE. In receive mode: the bytes still to receive, counted down as
// they arrive. With TRANS_SIZE above 0 and the receive FIFO full, a held
// controller stalls (SCL low) until software reads DATA, and a new value may
// be written while it stalls. In transmit mode: reads the bytes still
// queued; a write sets the register but queues or removes no byte.
//
// Erratum: when a held receive with TRANS_SIZE 0 times out, the controller
// reads 16 more bytes and TRANS_SIZE rolls over to 0xFF.
//

#endif // I2C_REGISTERS_H_
