// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/I2cController.h"

#include "Core/Hex.h"

#include <algorithm>

namespace vb {

using namespace i2creg;

namespace {

constexpr Nanos kInputClockPeriod = kSecond / kI2cInputClockHz; // 5 ns
// CLR_FIFO reads 1 for a few input-clock cycles after it is set.
constexpr Nanos kClrFifoTime = 4 * kInputClockPeriod;
// Bits of CR that hold a value (CLR_FIFO acts and clears itself; bit 7 is reserved).
constexpr uint32_t kCrStored = 0xFF3F;
// Extra bytes of the rollover erratum are bounded by what TRANS_SIZE can count.
constexpr unsigned kMaxRolloverBytes = 255;
// What TRANS_SIZE reads once the erratum has rolled it over.
constexpr uint8_t kRolledOver = 0xFF;
// The bytes of the invalid read that follows a time-out of a held receive.
constexpr unsigned kInvalidReadBytes = 16;
// The IP is rated for standard and fast mode: SCL up to 400 kHz.
constexpr Nanos kFastestRatedPeriod = kSecond / 400000;
// ISR.DATA: the receive FIFO holds this many bytes or more.
constexpr unsigned kDataLevel = 14;

const char *RegisterName(uint64_t offset) {
  switch (offset) {
  case kCr:
    return "CR";
  case kSr:
    return "SR";
  case kAddr:
    return "ADDR";
  case kData:
    return "DATA";
  case kIsr:
    return "ISR";
  case kTransSize:
    return "TRANS_SIZE";
  case kTimeOut:
    return "TIME_OUT";
  case kImr:
    return "IMR";
  case kIer:
    return "IER";
  case kIdr:
    return "IDR";
  default:
    return nullptr;
  }
}

// The registers of the IP that the model does not model; nullptr for any other offset.
const char *NotModelledName(uint64_t offset) {
  switch (offset) {
  case kSlvPause:
    return "SLV_PAUSE";
  case kGlitchFilter:
    return "GLITCH_FILTER";
  default:
    return nullptr;
  }
}

} // namespace

I2cController::I2cController(Machine &machine, int index, I2cBus &bus, I2cRevision revision)
    : machine_(machine), bus_(bus), name_("i2c" + std::to_string(index)), revision_(revision) {}

std::string I2cController::Name() const {
  return name_;
}

// The period is 22 × (field at bit 14, plus 1) × (field at bit 8, plus 1) input-clock periods. For
// example, fields 2 and 16 give 22 × 3 × 17 × 5 = 5610 ns, about 178 kHz.
Nanos I2cController::SclPeriod() const {
  Nanos divA = ((cr_ & kCrDivA) >> 14) + 1;
  Nanos divB = ((cr_ & kCrDivB) >> 8) + 1;
  return 22 * divA * divB * kInputClockPeriod;
}

bool I2cController::Idle() const {
  return phase_ == Phase::Idle;
}

bool I2cController::HoldSet() const {
  return (cr_ & kCrHold) != 0;
}

bool I2cController::FifosEmpty() const {
  return rx_.Empty() && tx_.Empty();
}

// Bytes in lateRx_ arrived after CR.CLR_FIFO emptied the FIFO, so they are not counted as
// software's.
bool I2cController::FifosEmptyOfSoftwareBytes() const {
  return tx_.Empty() && rx_.Size() <= lateRx_;
}

bool I2cController::BusHeldByMaster() const {
  return phase_ == Phase::Held || phase_ == Phase::Stall;
}

bool I2cController::RxFifoFull() const {
  return rx_.Full();
}

bool I2cController::ClrFifoBusy() const {
  return machine_.clock().Now() < clrFifoDoneAt_;
}

// While our start waits in WaitBus, otherMasterUntil_ still lies ahead, so SR.BA reads set through
// the second term.
bool I2cController::BusActive() const {
  bool ours = phase_ != Phase::Idle && phase_ != Phase::WaitBus;
  return ours || machine_.clock().Now() < otherMasterUntil_;
}

bool I2cController::Moving() const {
  switch (phase_) {
  case Phase::WaitBus:
  case Phase::Address:
  case Phase::Byte:
  case Phase::Stop:
  case Phase::Lost:
    return true;
  default:
    return false;
  }
}

// --- time

Nanos I2cController::NextEvent() const {
  switch (phase_) {
  case Phase::WaitBus:
    return otherMasterUntil_;
  case Phase::Address:
  case Phase::Stop:
  case Phase::Lost:
    return phaseEnd_;
  case Phase::Byte:
    return std::min(phaseEnd_, timeoutAt_);
  case Phase::Held:
  case Phase::Stall:
    return timeoutAt_;
  default:
    return kNever;
  }
}

// The CLR_FIFO end and the other master's end change what CR and SR read even without a phase
// event, so each gets a wake-up. Only future ones are added, or a past time would wake the device
// at once, again and again.
Nanos I2cController::NextChange() const {
  const Nanos now = machine_.clock().Now();
  Nanos next = NextEvent();
  if (clrFifoDoneAt_ > now) {
    next = std::min(next, clrFifoDoneAt_);
  }
  if (otherMasterUntil_ > now) {
    next = std::min(next, otherMasterUntil_);
  }
  return next;
}

// Only full-width reads of registers without side effects qualify, since a narrower read is
// reported as misuse.
bool I2cController::ReadChangesNothing(uint64_t offset, unsigned width) const {
  switch (offset) {
  case kCr:
  case kSr:
  case kAddr:
  case kIsr:
  case kTransSize:
  case kTimeOut:
  case kImr:
    return width == 32;
  default:
    return false; // DATA pops the FIFO; the rest are misuse and reported
  }
}

// An ISR write changes state only if it clears a bit that is set. Sync first brings isr_ up to now
// before the comparison.
bool I2cController::WriteChangesNothing(uint64_t offset, unsigned width, uint32_t value) {
  if (offset == kSr) {
    return width == 32; // read-only, and a write is ignored without a word
  }
  if (offset != kIsr || width != 32) {
    return false;
  }
  if ((value & kIsrAll) == 0) {
    return true; // the usual write-back of an ISR that read 0
  }
  Sync();
  return (value & isr_ & kIsrAll) == 0;
}

void I2cController::Sync() {
  CatchUp();
  Rearm();
}

// Each Step either changes phase_ or, on a byte time-out, sets timeoutAt_ to kNever, so NextEvent
// moves on and the loop ends.
void I2cController::CatchUp() {
  Nanos now = machine_.clock().Now();
  while (NextEvent() <= now) {
    Step();
  }
}

void I2cController::Rearm() {
  machine_.Wake(this, NextChange());
}

// Machine time moves forward until the controller rests in Idle, Held or Stall. Those phases wait
// on software or a time-out.
void I2cController::Settle() {
  for (;;) {
    Sync();
    if (!Moving()) {
      return;
    }
    machine_.AdvanceTo(NextEvent());
  }
}

void I2cController::Step() {
  switch (phase_) {
  case Phase::WaitBus:
    BeginTransfer(otherMasterUntil_, false);
    break;
  case Phase::Address:
    FinishAddress();
    break;
  case Phase::Byte:
    // A time-out that falls inside the byte only sets ISR.TO and disarms. The byte still completes
    // at phaseEnd_.
    if (timeoutAt_ < phaseEnd_) {
      isr_ |= kIsrTo;
      timeoutAt_ = kNever;
    } else {
      FinishByte();
    }
    break;
  case Phase::Held:
  case Phase::Stall:
    HoldTimedOut(timeoutAt_);
    break;
  case Phase::Stop:
    FinishStop();
    break;
  case Phase::Lost:
    phase_ = Phase::Idle;
    // The bus is free at the end of the winner's stop, and a pending start can go then.
    BusFreed(phaseEnd_);
    break;
  default:
    break;
  }
}

// --- the transfer, piece by piece

void I2cController::InitiateTransfer(Nanos now) {
  // In Held the new address goes out as a repeated start at once. During Address, Byte or Stall
  // the start waits until the current message ends, and is reported.
  switch (phase_) {
  case Phase::Idle:
    StartWhenFree(now);
    break;
  case Phase::Held:
    BeginTransfer(now, true);
    break;
  case Phase::WaitBus:
    break; // a start already waits for the bus: it takes this address
  case Phase::Stop:
  case Phase::Lost:
    startPending_ = true; // as soon as the bus is free
    break;
  default:
    startPending_ = true;
    machine_.ModelReport(name_, "ADDR write (" + Hex(addr_, 3) +
                                    ") while a message is on the wire: its start follows the "
                                    "message's end");
    break;
  }
}

void I2cController::StartWhenFree(Nanos at) {
  startPending_ = false;
  if (at < otherMasterUntil_) {
    phase_ = Phase::WaitBus;
  } else {
    BeginTransfer(at, false);
  }
}

void I2cController::BusFreed(Nanos at) {
  if (startPending_) {
    StartWhenFree(at);
  }
}

// The report comes once per divider setting. ~0u is stored once the rate is within the rating, so
// going over it again is reported afresh. For example, a period of 110 ns reads as 9090 kHz.
void I2cController::ReportOverRating() {
  const uint32_t dividers = cr_ & (kCrDivA | kCrDivB);
  if (period_ >= kFastestRatedPeriod) {
    overRatingShown_ = ~0u;
    return;
  }
  if (dividers == overRatingShown_) {
    return; // said once for these dividers
  }
  overRatingShown_ = dividers;
  machine_.ModelReport(name_, "SCL at " + std::to_string(kSecond / period_ / 1000) +
                                  " kHz (CR dividers " + Hex(dividers, 4) +
                                  ") is above the IP's 400 kHz rating: the transfer runs at it");
}

void I2cController::BeginTransfer(Nanos at, bool repeated) {
  period_ = SclPeriod();
  read_ = (cr_ & kCrRw) != 0;
  repeated_ = repeated;
  startPending_ = false;
  timeoutAt_ = kNever;
  uint8_t rw = read_ ? 1 : 0;
  // With NEA set the 7-bit form is sent, so address 0x50 with a read gives 0xA1. Otherwise the
  // first byte of the 10-bit form is 11110, address bits 9:8, then R/W; address 0x3A5 with a write
  // gives 0xF6.
  if ((cr_ & kCrNea) != 0) {
    wireAddress_ = static_cast<uint8_t>(((addr_ & 0x7F) << 1) | rw);
  } else {
    wireAddress_ = static_cast<uint8_t>(0xF0 | ((addr_ >> 7) & 0x6) | rw);
  }
  phase_ = Phase::Address;
  segmentAt_ = at;
  // Armed faults, the over-rating report and the overflow reset apply only to a first start, not
  // to a repeated one.
  phaseEnd_ = at + 10 * period_; // start condition and nine bits
  if (!repeated) {
    ReportOverRating();
    rxOverflow_ = false;
    stretchNextByte_ = armTimeout_;
    armTimeout_ = false;
    if (armArbitration_) {
      // The other master sends the same bits up to our first 1, where it
      // sends 0 and wins; its start and bits up to there are ours as well.
      armArbitration_ = false;
      losing_ = true;
      lostBit_ = 7;
      // lostBit_ counts from the most significant bit. For example, 0x20 gives bit 2, and the
      // phase ends after the start and bits 0 to 2, three periods later.
      for (unsigned bit = 0; bit < 8; bit++) {
        if ((wireAddress_ & (0x80u >> bit)) != 0) {
          lostBit_ = bit;
          break;
        }
      }
      phaseEnd_ = at + (2 + lostBit_) * period_; // the start, then bits 0 .. lostBit_
    }
  }
}

void I2cController::FinishAddress() {
  if (losing_) {
    losing_ = false;
    // The winner sends 0 at our first 1 and matches our bits before it.
    const auto winner = static_cast<uint8_t>(wireAddress_ & ~(0x80u >> lostBit_));
    isr_ |= kIsrArbLost;
    machine_.ModelReport(name_, "injected fault: arbitration lost at bit " +
                                    std::to_string(lostBit_) +
                                    " of the address byte to another master sending " +
                                    Hex(winner, 2) + "; ISR.ARB_LOST");
    // The winner finishes its transaction; the bus is busy until its stop.
    phase_ = Phase::Lost;
    phaseEnd_ = bus_.LoseArbitration(segmentAt_, period_, wireAddress_, winner);
    return;
  }
  // The start and address are drawn only when the phase ends, with the times set back to
  // segmentAt_.
  Nanos at = phaseEnd_;
  bus_.Start(segmentAt_, period_, repeated_);
  if (!bus_.Address(segmentAt_ + period_, period_, wireAddress_)) {
    isr_ |= kIsrNack;
    EndOnError(at);
    return;
  }
  Continue(at);
}

// What follows a piece that ended at `at`, or a resume by software.
void I2cController::Continue(Nanos at) {
  bool hold = (cr_ & kCrHold) != 0;
  if (!read_) {
    if (!tx_.Empty()) {
      BeginByte(at);
    } else if (hold) {
      Hold(at, true, true);
    } else {
      BeginStop(at, true);
    }
    return;
  }
  if (transSize_ == 0) {
    EndReceive(at);
  } else if (rx_.Full() && hold) {
    Stall(at);
  } else {
    BeginByte(at);
  }
}

void I2cController::EndReceive(Nanos at) {
  if ((cr_ & kCrHold) != 0) {
    // On R1p10 the hold at the end of a receive does not set ISR.COMP.
    Hold(at, revision_ != I2cRevision::R1p10);
  } else {
    BeginStop(at, true);
  }
}

// An ended transfer after a NACK holds or stops without ISR.COMP.
void I2cController::EndOnError(Nanos at) {
  if ((cr_ & kCrHold) != 0) {
    Hold(at, false);
  } else {
    BeginStop(at, false);
  }
}

void I2cController::Hold(Nanos at, bool comp, bool txResumable) {
  // The time-out counts from when SCL went low. A Stall that turns into a hold keeps the deadline
  // it already had.
  if (phase_ != Phase::Stall) {
    timeoutAt_ = at + timeOut_ * SclPeriod(); // SCL has been low since `at`
  }
  phase_ = Phase::Held;
  txResumable_ = txResumable;
  if (comp) {
    isr_ |= kIsrComp;
  }
  // A start that waited for the transfer goes out at once as a repeated start from the hold.
  if (startPending_) {
    BeginTransfer(at, true);
  }
}

void I2cController::Stall(Nanos at) {
  if (phase_ != Phase::Stall) {
    timeoutAt_ = at + timeOut_ * SclPeriod();
    phase_ = Phase::Stall;
  }
}

void I2cController::HoldTimedOut(Nanos at) {
  isr_ |= kIsrTo;
  timeoutAt_ = kNever;
  if (!read_) {
    return; // a transmit's hold: the time-out is all
  }
  // A receive goes on after the time-out with the erratum's invalid read, which Continue cannot
  // end early, because FinishReceive handles it first.
  transSize_ = kRolledOver;
  invalidLeft_ = kInvalidReadBytes;
  machine_.ModelReport(name_, "SCL held low by the master for TIME_OUT (" + Hex(timeOut_, 2) +
                                  " SCL periods) in a receive: ISR.TO, then the erratum's "
                                  "invalid read of 16 more bytes, TRANS_SIZE 0xFF");
  BeginByte(at);
}

// The slave's stretch, plus an injected one, puts off the byte. A time-out is set only when the
// stretch is longer than TIME_OUT periods, and it falls TIME_OUT periods after `at`. With TIME_OUT
// 0x1F and a 10 µs period, the injected 640 µs passes the 310 µs limit.
void I2cController::BeginByte(Nanos at) {
  period_ = SclPeriod();
  Nanos stretch = bus_.StretchBefore(read_);
  if (stretchNextByte_) {
    stretchNextByte_ = false;
    stretch += 2 * (timeOut_ + 1) * period_;
    machine_.ModelReport(name_, "injected fault: the slave holds SCL low past TIME_OUT (" +
                                    Hex(timeOut_, 2) + " SCL periods)");
  }
  if (!read_) {
    // The byte leaves the FIFO when it starts, and shifting_ keeps SR.TXDV set until it is on the
    // wire.
    shiftByte_ = tx_.Pop();
    shifting_ = true;
  }
  phase_ = Phase::Byte;
  segmentAt_ = at + stretch;
  phaseEnd_ = segmentAt_ + 9 * period_;
  Nanos limit = timeOut_ * period_;
  timeoutAt_ = stretch > limit ? at + limit : kNever;
}

void I2cController::FinishByte() {
  Nanos at = phaseEnd_;
  if (read_) {
    FinishReceive(at);
    return;
  }
  shifting_ = false;
  if (!bus_.Write(segmentAt_, period_, shiftByte_)) {
    isr_ |= kIsrNack;
    EndOnError(at);
    return;
  }
  Continue(at);
}

bool I2cController::Acks(bool wanted) const {
  return wanted && (cr_ & kCrAcken) != 0;
}

// Land is used for held-back and invalid-read bytes. With no room the byte is dropped and only the
// flags are set; the transfer goes on.
void I2cController::Land(uint8_t byte) {
  if (rx_.Full()) {
    rxOverflow_ = true;
    isr_ |= kIsrRxOvf;
  } else {
    rx_.Push(byte);
  }
  if (rx_.Size() >= kDataLevel) {
    isr_ |= kIsrData;
  }
}

// The order matters: an invalid read comes first, then an ongoing rollover, then the full-FIFO
// refusal, then the start of an armed rollover at the last byte, then a normal byte. The master
// acknowledges each byte except the last, and only if CR.ACKEN is set.
void I2cController::FinishReceive(Nanos at) {
  if (invalidLeft_ > 0) {
    // The 16th invalid byte is not acknowledged, and it ends the receive.
    const bool lastInvalid = --invalidLeft_ == 0;
    Land(bus_.Read(segmentAt_, period_, Acks(!lastInvalid)));
    if (lastInvalid) {
      EndReceive(at);
    } else {
      BeginByte(at);
    }
    return;
  }
  if (rollingOver_) {
    bool lastExtra = --extraLeft_ == 0;
    // Rollover bytes are held back and land together only after the last extra byte has been read,
    // while TRANS_SIZE keeps reading 0xFF.
    heldBack_[heldBackCount_++] = bus_.Read(segmentAt_, period_, Acks(!lastExtra));
    if (!lastExtra) {
      BeginByte(at);
      return;
    }
    rollingOver_ = false;
    for (unsigned i = 0; i < heldBackCount_; i++) {
      Land(heldBack_[i]);
    }
    heldBackCount_ = 0;
    EndReceive(at);
    return;
  }
  if (rx_.Full()) {
    // Without HOLD nothing stops the byte; with no room it is refused.
    bus_.Read(segmentAt_, period_, false);
    rxOverflow_ = true;
    isr_ |= kIsrRxOvf;
    machine_.ModelReport(
        name_, "receive FIFO full with HOLD clear: byte lost and not acknowledged, SR.RXOVF");
    BeginStop(at, false);
    return;
  }
  if (transSize_ == 1 && armRxExtra_ > 0) {
    extraLeft_ = armRxExtra_;
    armRxExtra_ = 0;
    rollingOver_ = true;
    heldBack_[0] = bus_.Read(segmentAt_, period_, Acks(true));
    heldBackCount_ = 1;
    transSize_ = kRolledOver;
    machine_.ModelReport(name_, "injected fault: rollover erratum, " + std::to_string(extraLeft_) +
                                    " more bytes received after the last one; TRANS_SIZE 0xFF");
    BeginByte(at);
    return;
  }
  // CR.CLR_FIFO sets TRANS_SIZE to 0, so a byte that was in flight is treated as the last: it is
  // not acknowledged and Continue ends the receive.
  bool last = transSize_ <= 1;
  rx_.Push(bus_.Read(segmentAt_, period_, Acks(!last)));
  if (clearedMidByte_) {
    clearedMidByte_ = false;
    lateRx_++;
    machine_.ModelReport(
        name_, "receive byte completed after CR.CLR_FIFO emptied the FIFO during it: it waits in "
               "the receive FIFO (not acknowledged; the transfer ends)");
  }
  if (transSize_ > 0) {
    transSize_--;
  }
  if (rx_.Size() >= kDataLevel) {
    isr_ |= kIsrData;
  }
  Continue(at);
}

// A stop takes one period. `comp` sets ISR.COMP at its end, not now.
void I2cController::BeginStop(Nanos at, bool comp) {
  period_ = SclPeriod();
  timeoutAt_ = kNever;
  phase_ = Phase::Stop;
  segmentAt_ = at;
  phaseEnd_ = at + period_;
  compAtStop_ = comp;
  txResumable_ = false;
}

void I2cController::FinishStop() {
  bus_.Stop(segmentAt_, period_);
  phase_ = Phase::Idle;
  if (compAtStop_) {
    isr_ |= kIsrComp;
  }
  // A BusBusy fault injected during our transfer starts after our own stop.
  if (busyAfterStop_ != 0) {
    otherMasterUntil_ = phaseEnd_ + busyAfterStop_;
    busyAfterStop_ = 0;
  }
  BusFreed(phaseEnd_);
}

// --- registers

uint32_t I2cController::Read(uint64_t offset, unsigned width) {
  // CatchUp runs first, so registers read as they stand at this instant. Rearm runs afterwards
  // because the access can change the next event.
  CatchUp();
  const uint32_t value = ReadRegister(offset, width);
  Rearm();
  return value;
}

void I2cController::Write(uint64_t offset, unsigned width, uint32_t value) {
  CatchUp();
  WriteRegister(offset, width, value);
  Rearm();
}

uint32_t I2cController::ReadRegister(uint64_t offset, unsigned width) {
  // Named only when there is something to report: this runs on every poll.
  const char *name = width != 32 ? RegisterName(offset) : nullptr;
  if (name != nullptr) {
    machine_.ModelReport(name_, std::to_string(width) + "-bit read of " + name +
                                    ": the registers are 32 bits wide");
  }
  switch (offset) {
  case kCr:
    // CLR_FIFO is not stored but reads 1 until the clear ends.
    return cr_ | (ClrFifoBusy() ? kCrClrFifo : 0);
  case kSr: {
    uint32_t sr = 0;
    if (!rx_.Empty()) {
      sr |= kSrRxdv;
    }
    if (!tx_.Empty() || shifting_) {
      sr |= kSrTxdv;
    }
    if (rxOverflow_) {
      sr |= kSrRxovf;
    }
    if (BusActive()) {
      sr |= kSrBa;
    }
    return sr;
  }
  case kAddr:
    return addr_;
  case kData:
    if (rx_.Empty()) {
      isr_ |= kIsrRxUnf;
      machine_.ModelReport(name_, "DATA read with the receive FIFO empty: ISR.RX_UNF, reads 0");
      return 0;
    } else {
      uint8_t byte = rx_.Pop();
      // This keeps lateRx_ no larger than what the FIFO still holds.
      lateRx_ = std::min(lateRx_, rx_.Size());
      // A pop frees room, so a stalled receive goes on at once.
      if (phase_ == Phase::Stall) {
        Continue(machine_.clock().Now());
      }
      return byte;
    }
  case kIsr:
    return isr_;
  case kTransSize:
    // In transmit mode the register counts what is still queued.
    return (cr_ & kCrRw) != 0 ? transSize_ : tx_.Size();
  case kTimeOut:
    return timeOut_;
  case kImr:
    return imr_;
  case kIer:
  case kIdr:
    machine_.ModelReport(name_,
                         std::string("read of write-only ") + RegisterName(offset) + ": reads 0");
    return 0;
  default:
    machine_.ModelReport(name_, "read of " + OffsetWithoutModel(offset, NotModelledName(offset)));
    return 0;
  }
}

void I2cController::WriteRegister(uint64_t offset, unsigned width, uint32_t value) {
  // Named only when there is something to report: this runs on every poll.
  const char *name = width != 32 ? RegisterName(offset) : nullptr;
  if (name != nullptr) {
    machine_.ModelReport(name_, std::to_string(width) + "-bit write of " + name +
                                    ": the registers are 32 bits wide");
  }
  Nanos now = machine_.clock().Now();
  switch (offset) {
  case kCr:
    WriteCr(value);
    break;
  case kAddr:
    // Only 10 address bits are kept. In master mode the write starts a transfer.
    addr_ = value & 0x3FF;
    if ((cr_ & kCrMs) == 0) {
      break; // slave mode: the controller's own address
    }
    InitiateTransfer(now);
    break;
  case kData:
    if (tx_.Full()) {
      isr_ |= kIsrTxOvf;
      machine_.ModelReport(name_, "DATA write (" + Hex(value & 0xFF, 2) +
                                      ") with 16 bytes queued: ISR.TX_OVF, the byte is lost");
      break;
    }
    tx_.Push(static_cast<uint8_t>(value));
    // A hold left by an emptied transmit FIFO goes on with this byte straight away.
    if (phase_ == Phase::Held && txResumable_) {
      BeginByte(now);
    }
    break;
  case kIsr:
    // The register is write-1-to-clear.
    isr_ &= ~(value & kIsrAll);
    break;
  case kTransSize:
    transSize_ = static_cast<uint8_t>(value);
    if (phase_ == Phase::Stall) {
      Continue(now);
    }
    break;
  case kTimeOut:
    timeOut_ = value & 0xFF;
    break;
  case kIer:
    // IER clears mask bits and IDR sets them, so a set IMR bit means the interrupt is masked.
    imr_ &= ~(value & kIsrAll);
    break;
  case kIdr:
    imr_ |= value & kIsrAll;
    break;
  case kSr:
    break; // read-only: drivers' reset paths write it, and nothing happens
  case kImr:
    machine_.ModelReport(name_, "write (" + Hex(value) + ") of read-only IMR: ignored");
    break;
  default:
    machine_.ModelReport(name_, "write (" + Hex(value) + ") of " +
                                    OffsetWithoutModel(offset, NotModelledName(offset)));
    break;
  }
}

void I2cController::WriteCr(uint32_t value) {
  Nanos now = machine_.clock().Now();
  uint32_t old = cr_;
  cr_ = value & kCrStored;
  if (phase_ != Phase::Idle) {
    if (((old ^ cr_) & (kCrDivA | kCrDivB)) != 0) {
      machine_.ModelReport(name_, "CR dividers changed (" + Hex(old, 4) + " -> " + Hex(cr_, 4) +
                                      ") while the bus is active");
    }
    bool running = phase_ != Phase::Held && phase_ != Phase::Lost;
    if (running && ((old ^ cr_) & kCrRw) != 0) {
      machine_.ModelReport(name_, "CR.RW changed while a transfer is running");
    }
    if ((old & kCrMs) != 0 && (cr_ & kCrMs) == 0) {
      machine_.ModelReport(name_, "CR.MS cleared while the bus is active");
    }
  }
  // A clear during a normal receive byte marks that byte as late. Bytes of an invalid read or
  // rollover keep coming. An injected stuck clear with 0 µs never finishes. A clear while one is
  // still busy does not extend it.
  if ((value & kCrClrFifo) != 0) {
    rx_.Clear();
    tx_.Clear();
    transSize_ = 0;
    rxOverflow_ = false;
    lateRx_ = 0;
    // The invalid read's bytes keep coming: software can wait for its end.
    clearedMidByte_ = read_ && phase_ == Phase::Byte && !rollingOver_ && invalidLeft_ == 0;
    if (armClrStuck_) {
      armClrStuck_ = false;
      clrFifoDoneAt_ = clrStuckFor_ == 0 ? kNever : now + clrStuckFor_;
      machine_.ModelReport(
          name_, "injected fault: the FIFO clear does not finish; CR.CLR_FIFO keeps reading 1");
    } else if (!ClrFifoBusy()) {
      clrFifoDoneAt_ = now + kClrFifoTime;
    }
  }
  // Releasing HOLD in Held ends the message with a stop and COMP. Any CR write during Stall tries
  // to resume, so with HOLD cleared the byte goes on even into a full FIFO.
  bool holdReleased = (old & kCrHold) != 0 && (cr_ & kCrHold) == 0;
  if (holdReleased && phase_ == Phase::Held) {
    BeginStop(now, true);
  } else if (phase_ == Phase::Stall) {
    Continue(now);
  }
}

void I2cController::LeftByEarlierFirmware(const I2cControllerConfig &left) {
  // Only the stored CR bits and the 8-bit TIME_OUT are taken over.
  cr_ = left.cr & kCrStored;
  timeOut_ = left.timeOut & 0xFF;
  machine_.DeviceChanged(this);
}

// --- faults

void I2cController::InjectFault(const I2cFault &fault) {
  Sync();
  machine_.DeviceChanged(this);
  Nanos now = machine_.clock().Now();
  switch (fault.kind) {
  case I2cFault::Kind::BusBusy: {
    // While idle or waiting, the other master's ownership starts now and can only lengthen the
    // busy time. During our transfer it is kept for after our stop.
    Nanos busy = fault.value * kMicrosecond;
    if (phase_ == Phase::Idle || phase_ == Phase::WaitBus) {
      otherMasterUntil_ = std::max(otherMasterUntil_, now + busy);
    } else {
      busyAfterStop_ = busy;
    }
    machine_.ModelReport(name_, "injected fault: another master owns the bus for " +
                                    std::to_string(fault.value) + " us; SR.BA set");
    break;
  }
  case I2cFault::Kind::Timeout:
    armTimeout_ = true;
    break;
  case I2cFault::Kind::ArbitrationLost:
    armArbitration_ = true;
    break;
  case I2cFault::Kind::RxExtraBytes:
    // The extra bytes are capped at 255.
    armRxExtra_ = static_cast<unsigned>(std::min<uint64_t>(fault.value, kMaxRolloverBytes));
    break;
  case I2cFault::Kind::ClrFifoStuck:
    armClrStuck_ = true;
    // A value of 0 makes the clear never finish.
    clrStuckFor_ = fault.value * kMicrosecond;
    break;
  }
  Rearm();
}

} // namespace vb
