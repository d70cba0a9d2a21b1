// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/Pl011.h"

#include "Core/Hex.h"

namespace vb {
namespace {

enum Register : uint64_t {
  kDr = 0x000,
  kRsrEcr = 0x004,
  kFr = 0x018,
  kIbrd = 0x024,
  kFbrd = 0x028,
  kLcrH = 0x02C,
  kCr = 0x030,
};

// The registers of the IP that the model does not model (IrDA, interrupts,
// DMA, identification); nullptr for any other offset.
const char *NotModelledName(uint64_t offset) {
  switch (offset) {
  case 0x020:
    return "ILPR";
  case 0x034:
    return "IFLS";
  case 0x038:
    return "IMSC";
  case 0x03C:
    return "RIS";
  case 0x040:
    return "MIS";
  case 0x044:
    return "ICR";
  case 0x048:
    return "DMACR";
  case 0xFE0:
    return "PeriphID0";
  case 0xFE4:
    return "PeriphID1";
  case 0xFE8:
    return "PeriphID2";
  case 0xFEC:
    return "PeriphID3";
  case 0xFF0:
    return "PCellID0";
  case 0xFF4:
    return "PCellID1";
  case 0xFF8:
    return "PCellID2";
  case 0xFFC:
    return "PCellID3";
  default:
    return nullptr;
  }
}

// Masks for the CR, LCR_H and FR bits this model uses. kFifoDepth applies only while LCR_H.FEN is
// set; otherwise Depth() is 1.
constexpr uint32_t kCrUarten = 1u << 0;
constexpr uint32_t kCrTxe = 1u << 8;
constexpr uint32_t kLcrHFen = 1u << 4;
constexpr uint32_t kFrBusy = 1u << 3;
constexpr uint32_t kFrRxfe = 1u << 4;
constexpr uint32_t kFrTxff = 1u << 5;
constexpr uint32_t kFrTxfe = 1u << 7;
constexpr unsigned kFifoDepth = 32;
constexpr unsigned kBitsPerCharacter = 10; // start, eight data, stop

} // namespace

Pl011::Pl011(Machine &machine, const UartConfig &power_on)
    : machine_(machine), cr_(power_on.cr), lcrH_(power_on.lcrH), ibrd_(power_on.ibrd),
      fbrd_(power_on.fbrd) {}

// A divisor made only of FBRD, with IBRD 0, counts as unusable, so nothing is sent.
bool Pl011::Sending() const {
  return (cr_ & kCrUarten) != 0 && (cr_ & kCrTxe) != 0 && ibrd_ != 0;
}

unsigned Pl011::Depth() const {
  // With FEN clear, the FIFO holds one byte. A second DR write while that byte still waits in the
  // FIFO is reported and lost, but a write made while the byte is already shifting is accepted.
  return (lcrH_ & kLcrHFen) != 0 ? kFifoDepth : 1;
}

Nanos Pl011::CharacterTime() const {
  // bits x 16 x (IBRD + FBRD / 64) / UARTCLK, in nanoseconds.
  uint64_t divisorTimes64 = uint64_t{ibrd_} * 64 + fbrd_;
  // Worked example with the configured divisor (IBRD 0x36 = 54, FBRD 0x10 = 16): divisorTimes64 =
  // 54*64 + 16 = 3472, and 10*16*3472*1e9 / (64*1e8) = 86800 ns. The product stays far below 2^64
  // even at the largest 16-bit IBRD. Integer division truncates.
  return kBitsPerCharacter * 16 * divisorTimes64 * 1000000000ull / (64 * kPl011ClockHz);
}

void Pl011::Advance(Nanos now) {
  // Finishes every character whose end is not after `now`. Each next byte starts exactly at the
  // previous end, so characters stay back to back however late Advance is called.
  for (;;) {
    if (shifting_) {
      // The character is still on the wire: wake at its end and leave idleSince_ alone.
      if (shiftEnd_ > now) {
        machine_.Wake(this, shiftEnd_);
        return;
      }
      shifting_ = false;
      // The end time, not `now`, becomes the start of the next byte.
      idleSince_ = shiftEnd_;
      LeaveWire(shiftByte_);
      continue;
    }
    // This check does not guard the shifting branch, so a byte already shifting completes after
    // the UART is disabled. Bytes still in the FIFO stay there until Sending() holds again.
    if (fifo_.empty() || !Sending()) {
      break;
    }
    shifting_ = true;
    shiftByte_ = fifo_.front();
    fifo_.pop_front();
    shiftEnd_ = idleSince_ + CharacterTime();
  }
  // Once idle, the start point moves up to `now`, so a byte written later starts when it is
  // written, not at a stale idle time.
  if (idleSince_ < now) {
    idleSince_ = now;
  }
  machine_.Wake(this, kNever); // only a write gives it something to send
}

void Pl011::LeaveWire(uint8_t byte) {
  char character = static_cast<char>(byte);
  // console_ keeps every byte. line_ keeps bytes only up to '\n' and is emitted with its line end
  // included.
  console_ += character;
  line_ += character;
  if (character == '\n') {
    machine_.trace().Emit("console", {{"text", line_}});
    line_.clear();
  }
}

uint32_t Pl011::Read(uint64_t offset, unsigned width) {
  // The transmitter is brought up to the current time first, so FR and BUSY describe this moment.
  Advance(machine_.clock().Now());
  // A read of the wrong width is reported but still returns the register's value.
  if (width != 32) {
    machine_.ModelReport(Name(), std::to_string(width) + "-bit read of register " + Hex(offset, 3));
  }
  switch (offset) {
  case kDr:
    machine_.ModelReport(Name(), "DR read with nothing received");
    return 0;
  case kRsrEcr:
    return 0;
  case kFr: {
    // RXFE is always set because nothing is ever received. TXFE looks only at the FIFO, so it can
    // be set while BUSY shows a byte still shifting.
    uint32_t fr = kFrRxfe;
    if (fifo_.empty()) {
      fr |= kFrTxfe;
    }
    if (fifo_.size() >= Depth()) {
      fr |= kFrTxff;
    }
    if (shifting_) {
      fr |= kFrBusy;
    }
    return fr;
  }
  case kIbrd:
    return ibrd_;
  case kFbrd:
    return fbrd_;
  case kLcrH:
    return lcrH_;
  case kCr:
    return cr_;
  default:
    machine_.ModelReport(Name(), "read of " + OffsetWithoutModel(offset, NotModelledName(offset)));
    return 0;
  }
}

void Pl011::Write(uint64_t offset, unsigned width, uint32_t value) {
  Advance(machine_.clock().Now());
  // DR takes any width without a report; only its low byte is kept.
  if (width != 32 && offset != kDr) {
    machine_.ModelReport(Name(),
                         std::to_string(width) + "-bit write of register " + Hex(offset, 3));
  }
  // Taken from CR as it was before this write; only the divisor and line control cases use it.
  bool enabled = (cr_ & kCrUarten) != 0;
  switch (offset) {
  case kDr:
    if (fifo_.size() >= Depth()) {
      machine_.ModelReport(
          Name(), "DR written with the transmit FIFO full: " + Hex(value & 0xFF, 2) + " lost");
      return;
    }
    fifo_.push_back(static_cast<uint8_t>(value));
    break;
  case kRsrEcr:
    break; // clears receive errors; nothing is ever received
  case kFr:
    machine_.ModelReport(Name(), "write of the read-only FR");
    return;
  case kIbrd:
  case kFbrd:
  case kLcrH:
    // The register is written anyway after the report.
    if (enabled) {
      machine_.ModelReport(Name(), "line control or divisor written while the UART is enabled");
    }
    if (offset == kIbrd) {
      ibrd_ = value & 0xFFFF;
    } else if (offset == kFbrd) {
      fbrd_ = value & 0x3F;
    } else {
      lcrH_ = value & 0xFF;
    }
    break;
  case kCr:
    cr_ = value & 0xFFFF;
    // Reported once per device: later enables with a zero IBRD say nothing.
    if ((cr_ & kCrUarten) != 0 && ibrd_ == 0 && !zeroDivisorReported_) {
      zeroDivisorReported_ = true;
      machine_.ModelReport(Name(), "enabled with a zero baud divisor: nothing is sent");
    }
    break;
  default:
    machine_.ModelReport(Name(), "write of " + OffsetWithoutModel(offset, NotModelledName(offset)));
    return;
  }
  // A second Advance starts a byte just queued, or the FIFO after an enable, and asks for the
  // matching wake-up.
  Advance(machine_.clock().Now());
}

bool Pl011::ReadChangesNothing(uint64_t offset, unsigned width) const {
  switch (offset) {
  case kRsrEcr:
  case kFr:
  case kIbrd:
  case kFbrd:
  case kLcrH:
  case kCr:
    // Reads of any other width are reported, so they count as changing something.
    return width == 32;
  default:
    return false; // DR and registers the model lacks are reported
  }
}

void Pl011::Sync() {
  Advance(machine_.clock().Now());
}

void Pl011::Settle() {
  Sync();
  // Each pass moves the machine clock to the end of the current character; Advance then finishes
  // it and may start the next. The loop stops once no byte is shifting, leaving FIFO bytes behind
  // if the UART is not sending.
  while (shifting_) {
    machine_.AdvanceTo(shiftEnd_);
    Advance(machine_.clock().Now());
  }
}

void Pl011::EndRun() {
  Settle();
  // console_ already holds these bytes; only the pending trace line is flushed.
  if (!line_.empty()) {
    machine_.trace().Emit("console", {{"text", line_}});
    line_.clear();
  }
}

} // namespace vb
