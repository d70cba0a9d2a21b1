// SPDX-License-Identifier: BSD-2-Clause-Patent
// Model of one I2C host controller (register-compatible with the Cadence
// controller), input clock 200 MHz, registers at 0x04010000 + n x 0x10000.
// Written from the device's documented register behaviour; misuse is reported
// as `model` events.
//
// The model is lazy: every register access first brings the bus up to the
// clock's time, one wire event (a start with its address, a byte, a stop, a
// time-out) at a time, each computed from the dividers rather than ticked. It
// asks the machine for a wake-up whenever its registers or wires next change
// by themselves, so that a transaction is in the trace at the time its stop
// ended, not at the next access.
//
// What silicon is known to do, and where the model chose:
// - ADDR in master mode always initiates a transfer: a start at once on a free
//   bus, a repeated start on a held one, and while our stop is still going out
//   or another master owns the bus a start as soon as the bus is free. Model's
//   choice (undocumented): an ADDR write while a message is still on the wire
//   (a byte moving, or a receive stalled on a full FIFO) waits for that
//   message's end, then starts (a repeated start if it ends held), with a
//   `model` report. The direction and dividers are those of CR when the start
//   goes out.
// - Time-out: TO rises once SCL has been low for TIME_OUT SCL periods: a
//   slave's clock stretch (the transfer goes on once the slave lets go), and
//   the master's own hold in a receive, with a full receive FIFO under HOLD or
//   with the bus held after the last byte. Unsettled on silicon, the model's
//   choice: every hold of the master counts, in a transmit too (a bus held
//   with the transmit FIFO empty, or after a NACK), where TO is all that
//   happens. TO rises once per stretch or hold; TIME_OUT is read when the
//   stretch or hold begins; 0 times out at once (it cannot be switched off).
// - The invalid-read erratum follows every time-out of a master's hold in a
//   receive: the controller clocks 16 more bytes by itself and TRANS_SIZE
//   rolls over to 0xFF. Model's choice where silicon is unsettled: the bytes
//   are acknowledged as ACKEN allows but the last, land in the receive FIFO as
//   they come (RX_OVF and SR.RXOVF for those that find it full), and the 16
//   run whatever software does meanwhile (a FIFO clear empties the FIFO but
//   does not stop them); then the bus is held again with HOLD set (and times
//   out again, software still absent) or released with a stop, as at the end
//   of any receive. A slave that saw its last byte refused has let SDA go, so
//   what the invalid read clocks in after the last byte reads 0xFF.
// - CR.ACKEN: the master acknowledges a received byte only while ACKEN is
//   set; never the one that brings TRANS_SIZE to 0.
// - SCL above the IP's 400 kHz rating: a `model` report when a transfer starts
//   at such dividers (once per divider setting); the transfer runs at them.
// - SR is read-only: a write is ignored without effect or report (drivers'
//   reset paths write it). IMR is read-only too; a write to it is reported.
// - IP revision (I2cRevision): r1p10 gives no COMP when a master receive ends
//   with the bus held (HOLD set); r1p14 gives it. The default is r1p14, the
//   revision whose behaviour the register description gives (COMP when a
//   held receive ends), so that a board without the setting behaves as
//   documented; r1p10 lets a scenario check a driver against the older
//   silicon. The errata hold for both.
// - NACK while HOLD is set: silicon sets NACK and keeps the bus held until
//   HOLD is cleared. Model's choice: no COMP at the NACK; COMP comes with the
//   stop that clearing HOLD sends.
// - Receive overflow with HOLD clear: silicon sets SR.RXOVF and RX_OVF, does
//   not acknowledge the byte and sends a stop. Model's choice: the byte is
//   lost, no COMP, and a `model` report says so (software was late).
// - ISR.DATA: documented for a receive FIFO holding 14 bytes or more; what it
//   does in a transmit is not. Model's choice: never set by a transmit.
// - ISR.SLV_RDY belongs to slave monitor mode (CR.SLVMON, SLV_PAUSE), which
//   the model does not model: it is never set.
// - The transfer ends without COMP after a NACK, a receive overflow or lost
//   arbitration; a stop sent because software cleared HOLD always sets COMP.
// - A receive whose FIFO is full stalls only with HOLD set. Clearing HOLD in
//   such a stall lets the receive go on; the next byte then overflows unless
//   software has read DATA meanwhile.
// - A receive byte that completes after software has set TRANS_SIZE to 0 (a
//   FIFO clear during the byte) is the last one: not acknowledged, no
//   rollover. Like every received byte it goes into the receive FIFO, where it
//   waits for the next clear: software that gave up on the transfer (after
//   ISR.TO, say) and cleared the FIFO cannot prevent it, so it is not counted
//   as a byte software left behind (FifosEmptyOfSoftwareBytes), and a `model`
//   event says where it came from. The invalid read's bytes are software's:
//   it can wait for SR.BA to clear before its last clear.
// - SR.RXOVF stays set until a FIFO clear or the next start from idle.
// - With CR.NEA clear the controller sends the 10-bit address header
//   (11110 A9 A8 R/W), which no 7-bit slave answers.
// - SLV_PAUSE (slave monitor mode) and GLITCH_FILTER are registers of the IP
//   that the model does not model: an access is reported ("not modelled"), a
//   read returns 0 and a write changes nothing, as at offsets with no register.
// - The interrupt line (ISR & ~IMR) goes nowhere: the board has no interrupt
//   controller, and the driver polls.
// Injected faults (InjectFault), each emitting a `model` event when it acts:
// - BusBusy: another master owns the bus for the given time from now (from the
//   end of our transfer if one is running); SR.BA reads 1 and a start waits.
// - Timeout: the slave addressed in the next transfer holds SCL low before its
//   first data byte for twice TIME_OUT + 1 periods, which raises TO.
// - ArbitrationLost: another master starts with the next start and sends the
//   same address bits up to our first 1, where it sends 0 and wins: ARB_LOST
//   at the end of that bit, the transfer ends, and the winner finishes its own
//   address byte (no slave here answers it) and its stop, which the waveform
//   shows; the bus is busy until then.
// - RxExtraBytes K (the rollover erratum, without a time-out): the next
//   receive acknowledges its last byte and reads K more; TRANS_SIZE rolls over
//   to 0xFF, and the last byte reaches the FIFO together with the extra ones,
//   so that SR.RXDV is still set once it has been read.
// - ClrFifoStuck: the next FIFO clear empties the FIFOs but never reports
//   itself done (CR.CLR_FIFO keeps reading 1), for the given number of
//   microseconds or, with 0, for good.
#pragma once

#include "Core/Device.h"
#include "Core/Machine.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cFault.h"

#include <array>

namespace vb {

constexpr uint64_t kI2cBase = 0x04010000;
constexpr uint64_t kI2cStride = 0x10000;
constexpr uint64_t kI2cInputClockHz = 200000000;

// Register offsets and bits, as the documentation names them.
namespace i2creg {
constexpr uint64_t kCr = 0x00;
constexpr uint64_t kSr = 0x04;
constexpr uint64_t kAddr = 0x08;
constexpr uint64_t kData = 0x0C;
constexpr uint64_t kIsr = 0x10;
constexpr uint64_t kTransSize = 0x14;
constexpr uint64_t kSlvPause = 0x18; // not modelled: slave monitor mode's pause
constexpr uint64_t kTimeOut = 0x1C;
constexpr uint64_t kImr = 0x20;
constexpr uint64_t kIer = 0x24;
constexpr uint64_t kIdr = 0x28;
constexpr uint64_t kGlitchFilter = 0x2C; // not modelled: the later revisions' SCL/SDA filter

constexpr uint32_t kCrRw = 1u << 0;
constexpr uint32_t kCrMs = 1u << 1;
constexpr uint32_t kCrNea = 1u << 2;
constexpr uint32_t kCrAcken = 1u << 3;
constexpr uint32_t kCrHold = 1u << 4;
constexpr uint32_t kCrSlvmon = 1u << 5;
constexpr uint32_t kCrClrFifo = 1u << 6;
constexpr uint32_t kCrDivB = 0x3Fu << 8;
constexpr uint32_t kCrDivA = 0x3u << 14;

constexpr uint32_t kSrRxdv = 1u << 5;
constexpr uint32_t kSrTxdv = 1u << 6;
constexpr uint32_t kSrRxovf = 1u << 7;
constexpr uint32_t kSrBa = 1u << 8;

constexpr uint32_t kIsrComp = 1u << 0;
constexpr uint32_t kIsrData = 1u << 1;
constexpr uint32_t kIsrNack = 1u << 2;
constexpr uint32_t kIsrTo = 1u << 3;
constexpr uint32_t kIsrSlvRdy = 1u << 4;
constexpr uint32_t kIsrRxOvf = 1u << 5;
constexpr uint32_t kIsrTxOvf = 1u << 6;
constexpr uint32_t kIsrRxUnf = 1u << 7;
constexpr uint32_t kIsrArbLost = 1u << 9;
constexpr uint32_t kIsrAll = 0x2FF;

constexpr unsigned kFifoDepth = 16;
} // namespace i2creg

// The IP revision of the board's I2C controllers: they differ in what a master
// receive ending with the bus held reports (see the comment at the top).
enum class I2cRevision {
  R1p10, // no COMP when a master receive ends with the bus held
  R1p14, // COMP when a master receive ends with the bus held
};
constexpr I2cRevision kDefaultI2cRevision = I2cRevision::R1p14;

// The registers that earlier firmware may leave set before power-on: as reset,
// or as its bus set-up left them (the platform flag then says so).
struct I2cControllerConfig {
  uint32_t cr = 0;
  uint32_t timeOut = 0x1F;
  // "configured": as the driver's set-up leaves it on this board (about 50 kHz).
  static I2cControllerConfig Configured() { return I2cControllerConfig{0xBC0E, 0xFF}; }
};

class I2cController : public MmioDevice {
public:
  I2cController(Machine &machine, int index, I2cBus &bus,
                I2cRevision revision = kDefaultI2cRevision);
  std::string Name() const override; // "i2c<n>"
  uint32_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint32_t value) override;
  // Reads of every register but DATA (which pops the receive FIFO); writes of
  // ISR that clear no set bit.
  bool ReadChangesNothing(uint64_t offset, unsigned width) const override;
  bool WriteChangesNothing(uint64_t offset, unsigned width, uint32_t value) override;

  // Registers as earlier firmware left them, before the image powers on.
  void LeftByEarlierFirmware(const I2cControllerConfig &left);

  // The next transfer meets this fault.
  void InjectFault(const I2cFault &fault);

  // For checks after a step: no transfer in progress, HOLD clear, FIFOs empty.
  // They describe the model as of its last access; Settle() first.
  bool Idle() const;
  bool HoldSet() const;
  bool FifosEmpty() const;
  // Empty but for receive bytes that completed on the wire after software had
  // cleared the FIFO during them.
  bool FifosEmptyOfSoftwareBytes() const;
  // For a scenario's stall points, between accesses (the machine syncs the
  // model at each change by itself, so these are current): the controller
  // itself holds SCL low under HOLD (the bus held after a transmit ran dry or
  // after the last received byte, or a receive stalled on a full FIFO), and
  // the receive FIFO holds 16 bytes.
  bool BusHeldByMaster() const;
  bool RxFifoFull() const;

  // Brings the model up to the clock's time.
  void Sync() override;
  // Lets the bus finish what needs no more software (a stop being sent, queued
  // bytes going out, a start waiting for another master): advances the clock
  // until the controller is idle or waits for software (a held bus, a stalled
  // receive, whose time-out is software's to beat). For the board between
  // steps, so that a transaction ended by the last register write is on the
  // wire and in the trace before the next step.
  void Settle();

  // The SCL period in ns at the current dividers.
  Nanos SclPeriod() const;

private:
  class Fifo {
  public:
    unsigned Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    bool Full() const { return size_ == i2creg::kFifoDepth; }
    void Push(uint8_t byte) {
      bytes_[(head_ + size_) % i2creg::kFifoDepth] = byte;
      size_++;
    }
    uint8_t Pop() {
      uint8_t byte = bytes_[head_];
      head_ = (head_ + 1) % i2creg::kFifoDepth;
      size_--;
      return byte;
    }
    void Clear() { head_ = size_ = 0; }

  private:
    std::array<uint8_t, i2creg::kFifoDepth> bytes_{};
    unsigned head_ = 0;
    unsigned size_ = 0;
  };

  // What the bus is doing for this controller.
  enum class Phase {
    Idle,    // no transfer
    WaitBus, // a start waits for another master to free the bus
    Address, // start or repeated start and the address byte
    Byte,    // a data byte, after any clock stretch
    Stop,    // the stop condition
    Held,    // SCL held low with HOLD, waiting for software
    Stall,   // receive FIFO full with HOLD, waiting for a DATA read
    Lost,    // arbitration lost: the other master finishes its transaction
  };

  Nanos NextEvent() const;
  // When the registers next change by themselves: the next wire event, the
  // end of a FIFO clear or another master letting the bus go.
  Nanos NextChange() const;
  // Asks the machine to sync the model then.
  void Rearm();
  // Brings the model up to the clock's time; Rearm() follows.
  void CatchUp();
  void Step();
  uint32_t ReadRegister(uint64_t offset, unsigned width);
  void WriteRegister(uint64_t offset, unsigned width, uint32_t value);
  // An ADDR write in master mode.
  void InitiateTransfer(Nanos now);
  // A start from idle, at once or when another master lets the bus go.
  void StartWhenFree(Nanos at);
  void BeginTransfer(Nanos at, bool repeated);
  void ReportOverRating();
  void FinishAddress();
  void BeginByte(Nanos at);
  void FinishByte();
  void FinishReceive(Nanos at);
  // A received byte reaches the receive FIFO, or overflows it.
  void Land(uint8_t byte);
  // Whether the master acknowledges a received byte it means to acknowledge.
  bool Acks(bool wanted) const;
  void Continue(Nanos at);
  // A receive that has taken its last byte: the bus held or a stop.
  void EndReceive(Nanos at);
  void EndOnError(Nanos at);
  // SCL held low by the master, waiting for software, from `at` on;
  // `txResumable` when the transmit FIFO ran dry, so that a DATA write resumes.
  void Hold(Nanos at, bool comp, bool txResumable = false);
  // A receive with a full FIFO under HOLD waits for a DATA read.
  void Stall(Nanos at);
  // The master's hold has lasted TIME_OUT periods.
  void HoldTimedOut(Nanos at);
  void BeginStop(Nanos at, bool comp);
  void FinishStop();
  // The bus is ours no more: a start written meanwhile goes out.
  void BusFreed(Nanos at);
  void WriteCr(uint32_t value);
  bool ClrFifoBusy() const;
  bool BusActive() const;
  // The bus moves on without software: a start waiting, a piece on the wire.
  bool Moving() const;

  Machine &machine_;
  I2cBus &bus_;
  std::string name_;
  I2cRevision revision_;

  // Registers.
  uint32_t cr_ = 0;
  uint32_t isr_ = 0;
  uint32_t addr_ = 0;
  uint32_t timeOut_ = 0x1F;
  uint32_t imr_ = i2creg::kIsrAll;
  uint8_t transSize_ = 0;
  bool rxOverflow_ = false;
  Fifo rx_;
  Fifo tx_;
  Nanos clrFifoDoneAt_ = 0;
  bool clearedMidByte_ = false; // CLR_FIFO while a receive byte was on the wire
  unsigned lateRx_ = 0;         // receive bytes that arrived after such a clear (the last ones)

  // The transfer.
  Phase phase_ = Phase::Idle;
  Nanos segmentAt_ = 0;      // when the current piece began on the wire
  Nanos phaseEnd_ = 0;       // when it ends
  Nanos timeoutAt_ = kNever; // when TO rises in the current stretch or hold
  Nanos period_ = 0;         // SCL period of the current piece
  bool read_ = false;        // direction of the message, from CR.RW at its start
  bool repeated_ = false;
  uint8_t wireAddress_ = 0;
  bool shifting_ = false; // a transmit byte is on the wire
  uint8_t shiftByte_ = 0;
  bool txResumable_ = false; // Held because the transmit FIFO ran dry
  bool compAtStop_ = false;
  Nanos otherMasterUntil_ = 0;
  bool startPending_ = false;      // ADDR written while the bus was not free to start on
  unsigned invalidLeft_ = 0;       // bytes the erratum's invalid read has still to clock in
  uint32_t overRatingShown_ = ~0u; // the CR dividers last reported above the rating

  // Injected faults waiting for their moment.
  Nanos busyAfterStop_ = 0;
  bool armTimeout_ = false;
  bool stretchNextByte_ = false; // the armed time-out, in the transfer it hit
  bool armArbitration_ = false;
  bool losing_ = false;
  unsigned lostBit_ = 0; // bit of the address byte (0: the first) where we lose
  unsigned armRxExtra_ = 0;
  unsigned extraLeft_ = 0;
  bool rollingOver_ = false;
  std::array<uint8_t, 1 + 255> heldBack_{}; // the last byte and the extra ones of a rollover
  unsigned heldBackCount_ = 0;
  bool armClrStuck_ = false;
  Nanos clrStuckFor_ = 0;
};

} // namespace vb
