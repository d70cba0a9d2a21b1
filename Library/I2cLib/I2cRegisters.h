/** @file
  Register map of the I2C host controller, the bits the library uses, and the
  fixed numbers of its waits. Private to the I2C library.
**/
#ifndef I2C_REGISTERS_H_
#define I2C_REGISTERS_H_

#include <Library/I2cLib.h>

// Where the controllers' register blocks lie: controller n at PcdI2cFirstBase
// + n * PcdI2cBaseStride. Build settings of the board profile, kept in the
// image where they can be read and patched.
extern "C" CONST volatile UINTN PcdI2cFirstBase;
extern "C" CONST volatile UINTN PcdI2cBaseStride;

// Register offsets from a controller's base; every register is 32 bits wide.
constexpr UINTN I2C_CR = 0x00;
constexpr UINTN I2C_SR = 0x04;
constexpr UINTN I2C_ADDR = 0x08;
constexpr UINTN I2C_DATA = 0x0C;
constexpr UINTN I2C_ISR = 0x10;
constexpr UINTN I2C_TRANS_SIZE = 0x14;
constexpr UINTN I2C_TIME_OUT = 0x1C;
constexpr UINTN I2C_IDR = 0x28;

// CR
constexpr UINT32 I2C_CR_RW = 1u << 0;  // master receive
constexpr UINT32 I2C_CR_MS = 1u << 1;  // master mode
constexpr UINT32 I2C_CR_NEA = 1u << 2; // normal (7-bit) addressing
constexpr UINT32 I2C_CR_ACKEN = 1u << 3;
constexpr UINT32 I2C_CR_HOLD = 1u << 4;     // keep the bus between messages
constexpr UINT32 I2C_CR_CLR_FIFO = 1u << 6; // reads 1 until the flush has finished
constexpr UINT32 I2C_CR_DIV_B_SHIFT = 8;
constexpr UINT32 I2C_CR_DIV_A_SHIFT = 14;
constexpr UINT32 I2C_CR_DIV_MASK = 0xFF00; // DIV_A (15:14) and DIV_B (13:8)
constexpr UINT32 I2C_CR_DIV_B_MAX = 63;
constexpr UINT32 I2C_CR_DIV_A_MAX = 3;
// HOLD and CLR_FIFO changes write back only the low half of CR.
constexpr UINT32 I2C_CR_LOW_HALF = 0xFFFF;

// SR
constexpr UINT32 I2C_SR_RXDV = 1u << 5; // receive data valid
constexpr UINT32 I2C_SR_BA = 1u << 8;   // bus active

// ISR, also the layout of IDR
constexpr UINT32 I2C_ISR_COMP = 1u << 0;
constexpr UINT32 I2C_ISR_DATA = 1u << 1;
constexpr UINT32 I2C_ISR_NACK = 1u << 2;
constexpr UINT32 I2C_ISR_TO = 1u << 3;
constexpr UINT32 I2C_ISR_TX_OVF = 1u << 6;
constexpr UINT32 I2C_ISR_ARB_LOST = 1u << 9;
constexpr UINT32 I2C_ISR_ALL = 0x2FF;        // every interrupt source
constexpr UINT32 I2C_ISR_ERROR_MASK = 0x2FC; // everything but COMP and DATA
constexpr UINT32 I2C_ISR_EVENT_MASK = I2C_ISR_ERROR_MASK | I2C_ISR_COMP;

constexpr UINT32 I2C_TIME_OUT_VALUE = 0xFF;
constexpr UINT32 I2C_SLAVE_ADDRESS_MASK = 0x3FF;

// The FIFO holds 16 bytes: a long read is programmed one byte past it so the
// controller stalls with a full FIFO (TRANS_SIZE reading 1) instead of ending.
constexpr UINT32 I2C_FIFO_DEPTH = 16;
constexpr UINT32 I2C_LONG_READ_TRANS_SIZE = I2C_FIFO_DEPTH + 1;
constexpr UINT32 I2C_WRITE_CHUNK = 15; // bytes queued after each write completion
// PendingError noted when the controller offers more bytes than were asked for.
constexpr UINT32 I2C_PENDING_ROLLOVER = 8;

constexpr UINT32 I2C_POLL_COUNT = 50000;
constexpr UINTN I2C_POLL_STEP_US = 10;

// Bound of the waits that poll without a delay (the FIFO flush, the receive
// loop): half a second without progress, in ticks of the 1 GHz counter.
constexpr UINT64 I2C_STALL_TICKS = 500000000;

// The caller's guarantees about a packet: at least one operation, writes of
// at least one byte, a buffer wherever there are bytes.
BOOLEAN I2cRequestIsSound(IN CONST EFI_I2C_REQUEST_PACKET *RequestPacket);

#endif // I2C_REGISTERS_H_
