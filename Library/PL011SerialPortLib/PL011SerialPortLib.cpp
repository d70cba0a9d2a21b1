/** @file
  Polled input and output on the console PL011, and its line and control
  settings. No boot service is used, so the console stays usable after
  ExitBootServices.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "PL011Uart.h"

#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/SerialPortLib.h>

namespace {

// The divisor and the line control register of one line setting.
struct PL011_LINE {
  UINT32 IntegerBrd;
  UINT32 FractionalBrd;
  UINT32 LineControl;
};

constexpr PL011_LINE PL011_DEFAULT_LINE = {PL011_INTEGER_BRD, PL011_FRACTIONAL_BRD,
                                           PL011_LINE_CONTROL};

// A control bit of the serial port class and the register bits that carry it.
struct PL011_CONTROL_BIT {
  UINT32 Control;
  UINT32 Register;
};

// The settable control bits, in UARTCR.
constexpr PL011_CONTROL_BIT PL011_SETTABLE_BITS[] = {
    {EFI_SERIAL_DATA_TERMINAL_READY, UARTCR_DTR},
    {EFI_SERIAL_REQUEST_TO_SEND, UARTCR_RTS},
    {EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE, UARTCR_LBE},
    {EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE, UARTCR_RTSEN | UARTCR_CTSEN},
};

// The status bits, in UARTFR.
constexpr PL011_CONTROL_BIT PL011_STATUS_BITS[] = {
    {EFI_SERIAL_CLEAR_TO_SEND, UARTFR_CTS},       {EFI_SERIAL_DATA_SET_READY, UARTFR_DSR},
    {EFI_SERIAL_RING_INDICATE, UARTFR_RI},        {EFI_SERIAL_CARRIER_DETECT, UARTFR_DCD},
    {EFI_SERIAL_INPUT_BUFFER_EMPTY, UARTFR_RXFE}, {EFI_SERIAL_OUTPUT_BUFFER_EMPTY, UARTFR_TXFE},
};

constexpr UINT32 SettableControl(VOID) {
  UINT32 Bits = 0;
  for (const PL011_CONTROL_BIT &Bit : PL011_SETTABLE_BITS) {
    Bits |= Bit.Control;
  }
  return Bits;
}

constexpr UINT32 SettableRegisterBits(VOID) {
  UINT32 Bits = 0;
  for (const PL011_CONTROL_BIT &Bit : PL011_SETTABLE_BITS) {
    Bits |= Bit.Register;
  }
  return Bits;
}

UINT32 ReadRegister(UINTN Offset) {
  return MmioRead32((UINTN)PcdGet64(PcdPl011Base) + Offset);
}

VOID WriteRegister(UINTN Offset, UINT32 Value) {
  MmioWrite32((UINTN)PcdGet64(PcdPl011Base) + Offset, Value);
}

// Earlier firmware may have set the console up already; reprogramming it
// would cut off whatever that firmware is still sending.
BOOLEAN IsConfigured(CONST PL011_LINE &Line) {
  return (ReadRegister(UARTCR) & UARTCR_UARTEN) != 0 &&
         ReadRegister(UARTLCR_H) == Line.LineControl && ReadRegister(UARTIBRD) == Line.IntegerBrd &&
         ReadRegister(UARTFBRD) == Line.FractionalBrd;
}

// The UART is off while its line changes; the divisors take effect with the
// UARTLCR_H write.
VOID ProgramLine(CONST PL011_LINE &Line, UINT32 Control) {
  WriteRegister(UARTCR, 0);
  WriteRegister(UARTIBRD, Line.IntegerBrd);
  WriteRegister(UARTFBRD, Line.FractionalBrd);
  WriteRegister(UARTLCR_H, Line.LineControl);
  WriteRegister(UARTECR, 0);
  WriteRegister(UARTCR, Control);
}

// UARTLCR_H's parity bits for a parity, or MAX_UINT32 for none the UART has.
UINT32 ParityBits(EFI_PARITY_TYPE Parity) {
  switch (Parity) {
  case DefaultParity:
  case NoParity:
    return 0;
  case EvenParity:
    return UARTLCR_H_PEN | UARTLCR_H_EPS;
  case OddParity:
    return UARTLCR_H_PEN;
  case MarkParity:
    return UARTLCR_H_PEN | UARTLCR_H_SPS;
  case SpaceParity:
    return UARTLCR_H_PEN | UARTLCR_H_EPS | UARTLCR_H_SPS;
  }
  return MAX_UINT32;
}

} // namespace

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  if (IsConfigured(PL011_DEFAULT_LINE)) {
    return RETURN_SUCCESS;
  }
  // Let queued bytes leave with the old settings before the line changes.
  while ((ReadRegister(UARTFR) & UARTFR_TXFE) == 0) {
  }
  ProgramLine(PL011_DEFAULT_LINE, PL011_CONTROL);
  return RETURN_SUCCESS;
}

UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  for (UINTN Index = 0; Index < NumberOfBytes; Index++) {
    while ((ReadRegister(UARTFR) & UARTFR_TXFF) != 0) {
    }
    MmioWrite8((UINTN)PcdGet64(PcdPl011Base) + UARTDR, Buffer[Index]);
  }
  return NumberOfBytes;
}

// A byte received with a framing, parity or break error is delivered as it
// arrived: what it means is the caller's to judge.
UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  for (UINTN Index = 0; Index < NumberOfBytes; Index++) {
    while ((ReadRegister(UARTFR) & UARTFR_RXFE) != 0) {
    }
    Buffer[Index] = (UINT8)(ReadRegister(UARTDR) & UARTDR_DATA);
  }
  return NumberOfBytes;
}

BOOLEAN EFIAPI SerialPortPoll(VOID) {
  return (ReadRegister(UARTFR) & UARTFR_RXFE) == 0;
}

RETURN_STATUS EFIAPI SerialPortSetControl(IN UINT32 Control) {
  if ((Control & ~SettableControl()) != 0) {
    return RETURN_UNSUPPORTED;
  }
  UINT32 Register = ReadRegister(UARTCR) & ~SettableRegisterBits();
  for (const PL011_CONTROL_BIT &Bit : PL011_SETTABLE_BITS) {
    if ((Control & Bit.Control) != 0) {
      Register |= Bit.Register;
    }
  }
  WriteRegister(UARTCR, Register);
  return RETURN_SUCCESS;
}

// Flow control counts as on when either direction of it is: the firmware
// before may have turned on one only.
RETURN_STATUS EFIAPI SerialPortGetControl(OUT UINT32 *Control) {
  if (Control == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  CONST UINT32 ControlRegister = ReadRegister(UARTCR);
  CONST UINT32 Flags = ReadRegister(UARTFR);
  UINT32 Bits = 0;
  for (const PL011_CONTROL_BIT &Bit : PL011_SETTABLE_BITS) {
    if ((ControlRegister & Bit.Register) != 0) {
      Bits |= Bit.Control;
    }
  }
  for (const PL011_CONTROL_BIT &Bit : PL011_STATUS_BITS) {
    if ((Flags & Bit.Register) != 0) {
      Bits |= Bit.Control;
    }
  }
  *Control = Bits;
  return RETURN_SUCCESS;
}

RETURN_STATUS EFIAPI SerialPortSetAttributes(IN OUT UINT64 *BaudRate,
                                             IN OUT UINT32 *ReceiveFifoDepth,
                                             IN OUT UINT32 *Timeout, IN OUT EFI_PARITY_TYPE *Parity,
                                             IN OUT UINT8 *DataBits,
                                             IN OUT EFI_STOP_BITS_TYPE *StopBits) {
  if (BaudRate == NULL || ReceiveFifoDepth == NULL || Timeout == NULL || Parity == NULL ||
      DataBits == NULL || StopBits == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  // The divisor UARTCLK / (16 x baud) in 64ths, to the nearest: at least 1,
  // so the rate is at most UARTCLK / 16.
  CONST UINT64 Clock = PcdGet32(PcdPl011ClockFrequency);
  CONST UINT64 Baud = *BaudRate == 0 ? PL011_DEFAULT_BAUD_RATE : *BaudRate;
  CONST UINT64 Divisor = Baud > Clock / 16 ? 0 : (Clock * 4 + Baud / 2) / Baud;
  CONST UINT32 FifoDepth = *ReceiveFifoDepth == 0 ? PL011_FIFO_DEPTH : *ReceiveFifoDepth;
  CONST EFI_PARITY_TYPE LineParity = *Parity == DefaultParity ? NoParity : *Parity;
  CONST UINT8 LineDataBits = *DataBits == 0 ? 8 : *DataBits;
  CONST EFI_STOP_BITS_TYPE LineStopBits = *StopBits == DefaultStopBits ? OneStopBit : *StopBits;
  CONST UINT32 ParityControl = ParityBits(LineParity);
  if (Divisor < PL011_BRD_MIN || Divisor > PL011_BRD_MAX ||
      (FifoDepth != 1 && FifoDepth != PL011_FIFO_DEPTH) || ParityControl == MAX_UINT32 ||
      LineDataBits < 5 || LineDataBits > 8 ||
      (LineStopBits != OneStopBit && LineStopBits != TwoStopBits)) {
    return RETURN_INVALID_PARAMETER;
  }

  CONST UINT32 WordLength = UARTLCR_H_WLEN_5 + (UINT32)(LineDataBits - 5) * UARTLCR_H_WLEN_STEP;
  PL011_LINE Line;
  Line.IntegerBrd = (UINT32)(Divisor >> PL011_BRD_FRACTION_BITS);
  Line.FractionalBrd = (UINT32)(Divisor & (PL011_BRD_MIN - 1));
  Line.LineControl = WordLength | ParityControl |
                     (LineStopBits == TwoStopBits ? UARTLCR_H_STP2 : 0) |
                     (FifoDepth == PL011_FIFO_DEPTH ? UARTLCR_H_FEN : 0);
  if (!IsConfigured(Line)) {
    CONST UINT32 Control = ReadRegister(UARTCR);
    // Bytes already queued leave with the old settings, to the last stop bit.
    // A UART that is not sending never drains them.
    if ((Control & (UARTCR_UARTEN | UARTCR_TXE)) == (UARTCR_UARTEN | UARTCR_TXE)) {
      while ((ReadRegister(UARTFR) & (UARTFR_TXFE | UARTFR_BUSY)) != UARTFR_TXFE) {
      }
    }
    ProgramLine(Line, PL011_CONTROL | (Control & SettableRegisterBits()));
  }

  *BaudRate = (Clock * 4 + Divisor / 2) / Divisor;
  *ReceiveFifoDepth = FifoDepth;
  *Parity = LineParity;
  *DataBits = LineDataBits;
  *StopBits = LineStopBits;
  return RETURN_SUCCESS;
}
