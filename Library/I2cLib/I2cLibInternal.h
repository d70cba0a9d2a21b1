/** @file
  The I2C library's own workings: how it drives the controller (the masks it
  classifies the interrupt status with, its waits and chunk sizes), the
  routines its files share, and the state that tests reach. Private to the
  I2C library and its tests.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef I2C_LIB_INTERNAL_H_
#define I2C_LIB_INTERNAL_H_

#include <Library/I2cLib.h>

#include "I2cRegisters.h"

//
// Interrupt status, as the engine reads it. COMP and DATA report progress;
// every other source is an error: SLV_RDY (a slave-monitor event a master
// never expects), the FIFO overflows and underflow, ARB_LOST, and NACK and
// TO, which the engine tells apart before anything else.
//
constexpr UINT32 I2C_ISR_PROGRESS = I2C_ISR_COMP | I2C_ISR_DATA;
constexpr UINT32 I2C_ISR_ERROR_MASK = I2C_ISR_ALL & ~I2C_ISR_PROGRESS;
// What ends a write chunk's wait: a completion or an error.
constexpr UINT32 I2C_ISR_EVENT_MASK = I2C_ISR_ERROR_MASK | I2C_ISR_COMP;
static_assert(I2C_ISR_ERROR_MASK == 0x2FC && I2C_ISR_EVENT_MASK == 0x2FD, "ISR classes");

// PendingError of a receive that found data after its last byte. That is the
// controller's rollover erratum, which follows a time-out of the held
// receive, so it is recorded as that time-out, ISR.TO: the clear sequence
// then follows as for any other error.
constexpr UINT32 I2C_PENDING_ROLLOVER = I2C_ISR_TO;

//
// Set-up.
//
// TIME_OUT is 8 bits: the longest clock stretch the controller allows, 255
// SCL periods.
constexpr UINT32 I2C_TIME_OUT_VALUE = 0xFF;

//
// Transfers.
//
// A long read is programmed one byte past the FIFO, so that the held
// controller stalls with a full FIFO and TRANS_SIZE reading 1 instead of
// ending the message.
constexpr UINT32 I2C_LONG_READ_TRANS_SIZE = I2C_FIFO_DEPTH + 1;
// Bytes queued after each write completion. The first chunk adds them to the
// byte written right after ADDR, filling the FIFO's 16.
constexpr UINT32 I2C_WRITE_CHUNK = I2C_FIFO_DEPTH - 1;

// The waits that poll in steps (the bus-idle wait, a write chunk's wait): a
// count that starts at 50,000 and ends the wait when it reaches 0, so at
// most 49,999 looks decide, 10 us apart: about half a second.
constexpr UINT32 I2C_POLL_COUNT = 50000;
constexpr UINTN I2C_POLL_STEP_US = 10;
// The waits that poll without a delay (the FIFO flush, the receive loop):
// half a second without progress, in ticks of the 1 GHz counter.
constexpr UINT64 I2C_STALL_TICKS = 500000000;

/**
  Checks the caller's guarantees about a packet: at least one operation,
  writes of at least one byte, a buffer wherever there are bytes.

  @param[in] RequestPacket  The packet, or NULL.

  @retval TRUE   The packet keeps the guarantees.
  @retval FALSE  It is NULL or breaks one of them.
**/
BOOLEAN I2cRequestIsSound(IN CONST EFI_I2C_REQUEST_PACKET *RequestPacket);

/**
  Finds the clock dividers whose bus frequency comes closest to the target
  without exceeding it; on a tie the smaller DIV_A wins. Nothing is written
  on failure.

  @param[in, out] Frequency  In: the target in Hz. Out: the frequency
                             reached, on success only.
  @param[out]     DivB       DIV_B of the dividers found.
  @param[out]     DivA       DIV_A of the dividers found.

  @retval EFI_SUCCESS            Dividers were found.
  @retval EFI_INVALID_PARAMETER  The target is 0, or too fast or too slow
                                 for any divider.
  @retval EFI_UNSUPPORTED        No divider pair stays at or below the target.
**/
EFI_STATUS EFIAPI I2cCalculateDivider(IN OUT UINT32 *Frequency, OUT UINT32 *DivB, OUT UINT32 *DivA);

/**
  The clear sequence: every interrupt source disabled, CR.HOLD cleared and
  the FIFO flush started (not awaited), TRANS_SIZE 0, and ISR and SR written
  back with the values read. Every write is a recorded write.

  @param[in] MmioBase  The controller's register base.
**/
VOID EFIAPI I2cControllerClear(IN UINTN MmioBase);

/**
  Runs one request packet on a controller: a run of writes, optionally closed
  by one read, to one slave, joined by repeated starts under CR.HOLD and
  ended by one stop. Takes no lock: I2cTransfer serialises the callers.

  On every return CR.HOLD is clear and the FIFOs have been flushed. When a
  transfer failed, the flush is followed by a wait of up to half a second for
  the bus to go idle and a second flush: the transfer may go on by itself (a
  slave still stretching, the controller's invalid read after a time-out),
  and what it brings in is not left behind.

  @param[in] Context        The controller.
  @param[in] SlaveAddress   The slave; bits above bit 9 are ignored.
  @param[in] RequestPacket  The operations.

  @retval EFI_SUCCESS            Every operation completed.
  @retval EFI_DEVICE_ERROR       Context is NULL; an error bit other than
                                 NACK and TO in ISR; or more data offered than
                                 the read asked for. The controller has been
                                 through the clear sequence.
  @retval EFI_INVALID_PARAMETER  The packet breaks the caller's guarantees,
                                 or a read stands before its last operation.
  @retval EFI_NO_RESPONSE        The slave did not acknowledge.
  @retval EFI_TIMEOUT            The bus stayed active, the controller's
                                 time-out fired, a write chunk saw no event,
                                 a read or the FIFO flush stalled for half a
                                 second.
**/
EFI_STATUS EFIAPI I2cProcessRequest(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                                    IN EFI_I2C_REQUEST_PACKET *RequestPacket);

/**
  Flushes both FIFOs and waits until the controller reports the flush done.

  @param[in] MmioBase  The controller's register base.

  @retval EFI_SUCCESS  The flush finished.
  @retval EFI_TIMEOUT  It had not finished after half a second.
**/
EFI_STATUS EFIAPI I2cClearFifo(IN UINTN MmioBase);

/**
  Clears CR.HOLD if it is set, which lets a held bus end with a stop.

  @param[in] MmioBase  The controller's register base.
**/
VOID EFIAPI I2cReleaseHold(IN UINTN MmioBase);

/**
  Switches bus access to the hardware mutex: registered by I2cLibConstructor
  for ExitBootServices.

  @param[in] Event    The ExitBootServices event.
  @param[in] Context  Not used.
**/
VOID EFIAPI I2cExitBootServicesNotify(IN EFI_EVENT Event, IN VOID *Context);

// The constructor's event; NULL before it and after the destructor.
extern EFI_EVENT gI2cExitBootServicesEvent;
// Set at ExitBootServices, and never cleared.
extern BOOLEAN gI2cAfterExitBootServices;

#endif // I2C_LIB_INTERNAL_H_
