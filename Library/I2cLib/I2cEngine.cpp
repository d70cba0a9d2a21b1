/** @file
  The polled transfer engine: a run of writes, optionally closed by one read,
  to one slave, joined by repeated starts under CR.HOLD and ended by one stop.
  The controller's interrupts stay off; SR and ISR are polled.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "I2cLibInternal.h"

namespace {

// The engine's reports that show an interrupt status, one format for both
// directions: "I2C[6] hardware time-out (ISR=0x00000008) during read!".
// Every failure of the engine is a direct DebugPrint: the shipped property
// mask, which silences guarded prints, still shows it.
VOID I2cReportIsr(IN CONST I2C_CONTEXT *Context, IN CONST CHAR8 *What, IN UINT32 Isr,
                  IN CONST CHAR8 *During) {
  DebugPrint(DEBUG_ERROR, "I2C[%d] %a (ISR=0x%08x) during %a!\n", Context->Index, What, Isr,
             During);
}

// Reading ISR and writing the value back clears the bits that were set.
UINT32 I2cTakeIsr(IN UINTN MmioBase) {
  CONST UINT32 Isr = MmioRead32(MmioBase + I2C_ISR);
  MmioWrite32(MmioBase + I2C_ISR, Isr);
  return Isr;
}

// The one mapping of an ISR value with an error bit to an operation's status:
// the controller's time-out, a slave that did not acknowledge, or any other
// error, which is recorded in PendingError so that the clear sequence follows.
// Shown (which keeps TO and NACK) is what the first two lines print, Error
// what the last one prints and records.
EFI_STATUS I2cIsrStatus(IN I2C_CONTEXT *Context, IN UINT32 Shown, IN UINT32 Error,
                        IN CONST CHAR8 *During) {
  CONST CHAR8 *What = "hardware time-out";
  EFI_STATUS Status = EFI_TIMEOUT;
  if ((Shown & I2C_ISR_TO) == 0) {
    if ((Shown & I2C_ISR_NACK) != 0) {
      What = "hardware no response";
      Status = EFI_NO_RESPONSE;
    } else {
      What = "unexpected interrupt";
      Status = EFI_DEVICE_ERROR;
      Shown = Error;
      Context->PendingError = Error;
    }
  }
  I2cReportIsr(Context, What, Shown, During);
  return Status;
}

// The bound of a wait that polls in steps: a number of looks.
class I2C_POLL_COUNTER {
public:
  explicit I2C_POLL_COUNTER(IN UINT32 Looks) : mLeft(Looks) {}
  BOOLEAN MayGoOn() { return --mLeft != 0; }
  // The last look allowed has been made.
  BOOLEAN RanOut() const { return mLeft <= 1; }

private:
  UINT32 mLeft;
};

// The bound of a wait that polls without a delay: I2C_STALL_TICKS from the
// start, or from the last progress.
class I2C_STALL_CLOCK {
public:
  I2C_STALL_CLOCK() : mSince(GetPerformanceCounter()) {}
  BOOLEAN MayGoOn() { return Progress(FALSE); }
  // Reads the counter once; progress starts the stretch afresh.
  BOOLEAN Progress(IN BOOLEAN Progressed) {
    CONST UINT64 Now = GetPerformanceCounter();
    if (Progressed) {
      mSince = Now;
      return TRUE;
    }
    return Now - mSince < I2C_STALL_TICKS;
  }

private:
  UINT64 mSince;
};

// Every wait of the engine: Look runs until it sees what the wait is for
// (TRUE), or until the bound lets it go on no more (FALSE). Look makes its
// own pause, if any.
template <typename LOOK, typename BOUND> BOOLEAN I2cPollUntil(IN LOOK Look, IN BOUND &Bound) {
  while (!Look()) {
    if (!Bound.MayGoOn()) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID I2cSetDirection(IN UINTN MmioBase, IN BOOLEAN Receive) {
  CONST UINT32 Cr = MmioRead32(MmioBase + I2C_CR);
  MmioWrite32(MmioBase + I2C_CR, Receive ? (Cr | I2C_CR_RW) : (Cr & ~I2C_CR_RW));
}

// The count is tested before each look: I2C_POLL_COUNT - 1 looks at SR.
BOOLEAN I2cBusGoesIdle(IN UINTN MmioBase) {
  I2C_POLL_COUNTER Looks(I2C_POLL_COUNT - 1);
  return I2cPollUntil(
      [MmioBase]() {
        MicroSecondDelay(I2C_POLL_STEP_US);
        return (MmioRead32(MmioBase + I2C_SR) & I2C_SR_BA) == 0;
      },
      Looks);
}

EFI_STATUS I2cWaitBusIdle(IN CONST I2C_CONTEXT *Context) {
  if (!I2cBusGoesIdle(Context->MmioBase)) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] I2C Bus is NOT idle\n", Context->Index);
    return EFI_TIMEOUT;
  }
  return EFI_SUCCESS;
}

// CR's fields end at bit 15, and the hold and flush writes keep the upper
// half 0.
VOID I2cSetHold(IN UINTN MmioBase) {
  CONST UINT32 Cr = MmioRead32(MmioBase + I2C_CR);
  if ((Cr & I2C_CR_HOLD) == 0) {
    MmioWrite32(MmioBase + I2C_CR, (Cr | I2C_CR_HOLD) & I2C_CR_LOW_HALF);
  }
}

UINT32 I2cReadTransSize(IN UINT32 Remaining) {
  return (Remaining <= I2C_FIFO_DEPTH) ? Remaining : I2C_LONG_READ_TRANS_SIZE;
}

VOID I2cStoreReceived(IN I2C_CONTEXT *Context) {
  *Context->RxBuffer++ = (UINT8)MmioRead32(Context->MmioBase + I2C_DATA);
  Context->RxRemaining--;
}

EFI_STATUS I2cReadOperation(IN I2C_CONTEXT *Context, IN UINT32 Address,
                            IN CONST EFI_I2C_OPERATION *Operation) {
  CONST UINTN Base = Context->MmioBase;
  Context->RxBuffer = Operation->Buffer;
  Context->RxRemaining = Operation->LengthInBytes;
  MmioWrite32(Base + I2C_TRANS_SIZE, I2cReadTransSize(Context->RxRemaining));
  I2cSetDirection(Base, TRUE);
  MmioWrite32(Base + I2C_ADDR, Address);

  // The controller's own time-out covers a stretched clock; this bound covers
  // a controller that stops delivering without reporting anything.
  I2C_STALL_CLOCK Stall;
  while (Context->RxRemaining != 0) {
    CONST UINT32 RemainingBefore = Context->RxRemaining;
    CONST UINT32 Isr = I2cTakeIsr(Base);
    if ((Isr & I2C_ISR_ERROR_MASK) != 0) {
      return I2cIsrStatus(Context, Isr, Isr & ~I2C_ISR_PROGRESS, "read");
    }

    if (Context->RxRemaining <= I2C_FIFO_DEPTH) {
      while ((MmioRead32(Base + I2C_SR) & I2C_SR_RXDV) != 0) {
        if (Context->RxRemaining == 0) {
          DebugPrint(DEBUG_ERROR, "I2C[%d] transfer size rollover during read!\n", Context->Index);
          Context->PendingError = I2C_PENDING_ROLLOVER;
          break;
        }
        I2cStoreReceived(Context);
      }
    } else if (MmioRead32(Base + I2C_TRANS_SIZE) == 1) {
      // Stalled on a full FIFO: program the rest, then take the 16 bytes.
      MmioWrite32(Base + I2C_TRANS_SIZE, I2cReadTransSize(Context->RxRemaining - I2C_FIFO_DEPTH));
      for (UINT32 Count = 0; Count < I2C_FIFO_DEPTH; Count++) {
        I2cStoreReceived(Context);
      }
    }

    if (!Stall.Progress(Context->RxRemaining != RemainingBefore)) {
      I2cReportIsr(Context, "software time-out", Isr, "read");
      return EFI_TIMEOUT;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS I2cWriteOperation(IN I2C_CONTEXT *Context, IN UINT32 Address,
                             IN CONST EFI_I2C_OPERATION *Operation) {
  CONST UINTN Base = Context->MmioBase;
  Context->TxBuffer = Operation->Buffer;
  Context->TxRemaining = Operation->LengthInBytes;
  I2cSetDirection(Base, FALSE);
  I2cTakeIsr(Base);
  // In transmit mode TRANS_SIZE only reports what is queued, and writing it
  // moves no byte: the values written here (0 now, then per chunk) are the
  // controller's established programming sequence, kept as it is.
  MmioWrite32(Base + I2C_TRANS_SIZE, 0);
  // ADDR before the first byte: on a bus still held after an earlier write,
  // a byte queued first would resume that message instead of following this
  // one's repeated start.
  MmioWrite32(Base + I2C_ADDR, Address);
  MmioWrite32(Base + I2C_DATA, *Context->TxBuffer++);
  Context->TxRemaining--;

  for (;;) {
    CONST UINT32 Remaining = Context->TxRemaining;
    CONST UINT32 Queued = (Remaining < I2C_WRITE_CHUNK) ? Remaining : I2C_WRITE_CHUNK;
    for (UINT32 Count = 0; Count < Queued; Count++) {
      MmioWrite32(Base + I2C_DATA, *Context->TxBuffer++);
      Context->TxRemaining--;
    }
    MmioWrite32(Base + I2C_TRANS_SIZE,
                (Remaining > I2C_WRITE_CHUNK) ? I2C_WRITE_CHUNK : Remaining + 1);

    UINT32 Isr = 0;
    I2C_POLL_COUNTER Looks(I2C_POLL_COUNT);
    CONST BOOLEAN Seen = I2cPollUntil(
        [Base, &Isr]() {
          Isr = I2cTakeIsr(Base);
          MicroSecondDelay(I2C_POLL_STEP_US);
          return (Isr & I2C_ISR_EVENT_MASK) != 0;
        },
        Looks);
    // The count is tested before the value: the last look ends the wait in
    // the time-out whatever it shows.
    if (!Seen || Looks.RanOut()) {
      I2cReportIsr(Context, "software time-out", Isr & ~I2C_ISR_DATA, "write");
      return EFI_TIMEOUT;
    }

    if ((Isr & I2C_ISR_ERROR_MASK) != 0) {
      CONST UINT32 Error = Isr & ~I2C_ISR_DATA;
      CONST EFI_STATUS Status = I2cIsrStatus(Context, Error, Error, "write");
      if (Status == EFI_DEVICE_ERROR && (Isr & I2C_ISR_TX_OVF) != 0) {
        // The request fails either way; a flush that hangs adds nothing to report.
        I2cClearFifo(Base);
        DebugPrint(DEBUG_ERROR, "I2C[%d] TX Overflow\n", Context->Index);
      }
      return Status;
    }

    if (Remaining <= I2C_WRITE_CHUNK) {
      return EFI_SUCCESS;
    }
  }
}

EFI_STATUS I2cFlushOrReport(IN CONST I2C_CONTEXT *Context) {
  if (EFI_ERROR(I2cClearFifo(Context->MmioBase))) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] software time-out during FIFO clear!\n", Context->Index);
    return EFI_TIMEOUT;
  }
  return EFI_SUCCESS;
}

// What an operation's status makes of the request: a time-out or a slave that
// did not answer ends it with the failed-message line, any other error the
// operation recorded with the clear sequence.
EFI_STATUS I2cOperationOutcome(IN I2C_CONTEXT *Context, IN EFI_STATUS Status) {
  if (Status == EFI_NO_RESPONSE || Status == EFI_TIMEOUT) {
    DebugPrint(DEBUG_ERROR, "I2C[%d] Failed to process I2C message, status %r\n", Context->Index,
               Status);
    return Status;
  }
  if (Context->PendingError != 0) {
    I2cControllerClear(Context->MmioBase);
    Context->PendingError = 0;
    return EFI_DEVICE_ERROR;
  }
  return Status;
}

EFI_STATUS I2cRunOperations(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                            IN CONST EFI_I2C_REQUEST_PACKET *RequestPacket) {
  // Only the last message may be a read: a repeated start cannot follow one.
  for (UINTN Index = 0; Index + 1 < RequestPacket->OperationCount; Index++) {
    if ((RequestPacket->Operation[Index].Flags & I2C_FLAG_READ) != 0) {
      DebugPrint(DEBUG_ERROR, "I2C[%d] Can't do repeated start after a receive message\n",
                 Context->Index);
      return EFI_INVALID_PARAMETER;
    }
  }

  CONST UINT32 Address = SlaveAddress & I2C_ADDR_MASK;
  for (UINTN Index = 0; Index < RequestPacket->OperationCount; Index++) {
    CONST EFI_I2C_OPERATION *Operation = &RequestPacket->Operation[Index];
    EFI_STATUS Status = I2cFlushOrReport(Context);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    I2cTakeIsr(Context->MmioBase);

    Status = ((Operation->Flags & I2C_FLAG_READ) != 0)
                 ? I2cReadOperation(Context, Address, Operation)
                 : I2cWriteOperation(Context, Address, Operation);
    Status = I2cOperationOutcome(Context, Status);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

BOOLEAN I2cEndsInRead(IN CONST EFI_I2C_REQUEST_PACKET *RequestPacket) {
  return (RequestPacket->Operation[RequestPacket->OperationCount - 1].Flags & I2C_FLAG_READ) != 0;
}

// The read loop ends as soon as the last byte is stored, with the bus still
// held after it. A processor late to release the hold (a stall) lets the
// controller time out, and after that time-out the controller starts the
// invalid read of its erratum by itself: the transfer failed, whatever bytes
// came in. Looked at once the hold is released, when no later time-out can
// come, ISR tells of it; a clean ISR is left for the next operation to clear.
EFI_STATUS I2cReadEndStatus(IN I2C_CONTEXT *Context) {
  CONST UINTN Base = Context->MmioBase;
  CONST UINT32 Isr = MmioRead32(Base + I2C_ISR);
  if ((Isr & I2C_ISR_ERROR_MASK) == 0) {
    return EFI_SUCCESS;
  }
  MmioWrite32(Base + I2C_ISR, Isr);
  return I2cIsrStatus(Context, Isr, Isr & ~I2C_ISR_PROGRESS, "read");
}

} // namespace

BOOLEAN I2cRequestIsSound(IN CONST EFI_I2C_REQUEST_PACKET *RequestPacket) {
  if (RequestPacket == NULL || RequestPacket->OperationCount == 0) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < RequestPacket->OperationCount; Index++) {
    CONST EFI_I2C_OPERATION *Operation = &RequestPacket->Operation[Index];
    if ((Operation->Flags & I2C_FLAG_READ) == 0 && Operation->LengthInBytes == 0) {
      return FALSE;
    }
    if (Operation->Buffer == NULL && Operation->LengthInBytes != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS EFIAPI I2cProcessRequest(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                                    IN EFI_I2C_REQUEST_PACKET *RequestPacket) {
  if (Context == NULL) {
    return EFI_DEVICE_ERROR;
  }
  if (!I2cRequestIsSound(RequestPacket)) {
    return EFI_INVALID_PARAMETER;
  }

  CONST UINTN Base = Context->MmioBase;
  CONST UINT32 Cr = MmioRead32(Base + I2C_CR);
  if ((Cr & I2C_CR_NEA) == 0) {
    MmioWrite32(Base + I2C_CR, Cr | I2C_CR_NEA);
  }
  I2cReleaseHold(Base);

  EFI_STATUS Status = I2cWaitBusIdle(Context);
  CONST BOOLEAN OnTheBus = !EFI_ERROR(Status);
  if (OnTheBus) {
    I2cSetHold(Base);
    Status = I2cRunOperations(Context, SlaveAddress, RequestPacket);
  }

  // Releasing the hold lets the controller end the transfer with a stop.
  I2cReleaseHold(Base);
  if (!EFI_ERROR(Status) && I2cEndsInRead(RequestPacket)) {
    Status = I2cOperationOutcome(Context, I2cReadEndStatus(Context));
  }
  if (!EFI_ERROR(Status)) {
    return I2cFlushOrReport(Context);
  }
  // Already failed and reported; a flush that hangs as well adds nothing.
  CONST BOOLEAN Flushed = !EFI_ERROR(I2cClearFifo(Base));
  if (Flushed && OnTheBus && Status != EFI_INVALID_PARAMETER) {
    // A failed transfer can go on by itself: a slave still stretching the
    // byte in flight, or, after a time-out of a held receive, the
    // controller's invalid read of 16 bytes (erratum). The bus is not given
    // back before it ends, and what it brought in is flushed with it; a bus
    // that stays busy is left to the next request's idle wait.
    I2cBusGoesIdle(Base);
    I2cClearFifo(Base);
  }
  return Status;
}

EFI_STATUS EFIAPI I2cClearFifo(IN UINTN MmioBase) {
  CONST UINT32 Cr = MmioRead32(MmioBase + I2C_CR);
  MmioWrite32(MmioBase + I2C_CR, (Cr & I2C_CR_LOW_HALF) | I2C_CR_CLR_FIFO);
  I2C_STALL_CLOCK Stall;
  CONST BOOLEAN Done = I2cPollUntil(
      [MmioBase]() { return (MmioRead32(MmioBase + I2C_CR) & I2C_CR_CLR_FIFO) == 0; }, Stall);
  return Done ? EFI_SUCCESS : EFI_TIMEOUT;
}

VOID EFIAPI I2cReleaseHold(IN UINTN MmioBase) {
  CONST UINT32 Cr = MmioRead32(MmioBase + I2C_CR);
  if ((Cr & I2C_CR_HOLD) != 0) {
    MmioWrite32(MmioBase + I2C_CR, Cr & I2C_CR_LOW_HALF & ~I2C_CR_HOLD);
  }
}
