// SPDX-License-Identifier: BSD-2-Clause-Patent
// The I2C bus of one controller: slaves attached by 7-bit address, the record
// of each transaction (one `i2c` event from start to stop), and the waveform.
//
// The controller drives the bus piece by piece (a start or repeated start, an
// address byte, data bytes, a stop), each at the virtual time at which it
// happens on the wire and in time order. The bus asks the addressed slave for
// its acknowledges and bytes, draws every condition and bit, and emits the
// transaction as one event when the stop has been sent or the transaction is
// abandoned.
//
// Waveform of one bit of period P starting at b (SCL already low): SDA takes
// the bit's level at b + P/4, SCL rises at b + P/2 and falls at b + P. A start
// pulls SDA low at P/2 with SCL high, a repeated start raises SDA at P/4, SCL
// at P/2 and pulls SDA low at 3P/4; a stop pulls SDA low at P/4, raises SCL at
// P/2 and SDA at P, the end of its period. SDA therefore never moves on an SCL
// edge, and the stop's SDA rising edge is the instant its transaction ends:
// the time of its `i2c` event, and when the bus is free again.
//
// A slave transmitter that sees the master refuse a byte lets the bus go: the
// bytes the master clocks after that, until the next start, read 0xFF, and it
// stretches the clock no more.
#pragma once

#include "Core/Machine.h"
#include "Devices/I2cSlave.h"

#include <map>
#include <memory>
#include <vector>

namespace vb {

class VcdWriter;

class I2cBus {
public:
  I2cBus(Machine &machine, int controller);
  void Attach(uint8_t address, I2cSlave *slave);
  I2cSlave *SlaveAt(uint8_t address) const;

  // Bus waveform written while the board runs (nullptr: none).
  void SetWaveform(VcdWriter *vcd) { vcd_ = vcd; }

  // --- driven by the controller; `at` is when the piece begins on the wire,
  // `period` the SCL period in ns.

  // Start (one period) or repeated start (one period) condition.
  void Start(Nanos at, Nanos period, bool repeated);
  // The address byte as sent, (address << 1) | R/W, and its acknowledge bit:
  // nine periods. Returns whether a slave acknowledged it.
  bool Address(Nanos at, Nanos period, uint8_t wire_byte);
  // How long the addressed slave holds SCL low before the next byte.
  Nanos StretchBefore(bool read);
  // A byte the master writes, with the slave's acknowledge: nine periods.
  bool Write(Nanos at, Nanos period, uint8_t byte);
  // A byte the master reads, with the master's acknowledge: nine periods. With
  // no slave addressed the bus reads 0xFF (SDA pulled up).
  uint8_t Read(Nanos at, Nanos period, bool master_acks);
  // Stop condition (one period); emits the transaction.
  void Stop(Nanos at, Nanos period);
  // Another master started together with ours at `at` and won arbitration
  // inside the address byte, sending `winner` where ours sent `wire_byte`. Our transaction is
  // emitted now, with `stop` false, `arbitration_lost` true and the address as an operation not
  // acknowledged. The waveform shows the winner's transaction: the start, its
  // address byte (no slave here answers it) and its stop, which ends at the
  // time returned.
  Nanos LoseArbitration(Nanos at, Nanos period, uint8_t wire_byte, uint8_t winner);

  // The transactions emitted so far.
  uint64_t transactions() const { return transactions_; }

private:
  struct Operation {
    uint8_t address;
    bool read;
    bool ack;
    size_t first; // its bytes in bytes_
    size_t size;
  };
  // Eight bits, most significant first, and the acknowledge bit (low: acknowledged).
  void ByteBits(Nanos at, Nanos period, uint8_t byte, bool ack);
  void Bit(Nanos at, Nanos period, bool level);
  void StopCondition(Nanos at, Nanos period);
  void Scl(Nanos at, bool high);
  void Sda(Nanos at, bool high);
  void OpenOperation(uint8_t wire_byte, bool ack);
  void Emit(bool stop, bool arbitrationLost = false);

  Machine &machine_;
  int controller_;
  std::map<uint8_t, I2cSlave *> slaves_;
  VcdWriter *vcd_ = nullptr;
  // The transaction being recorded, from its start to its stop.
  // Both keep their room from one transaction to the next: the bus allocates
  // nothing per byte.
  std::vector<Operation> ops_;
  std::vector<uint8_t> bytes_;
  I2cSlave *addressed_ = nullptr; // the slave that acknowledged the current operation
  bool released_ = false; // the master refused the addressed slave's byte: it has let SDA go
  std::vector<I2cSlave *> participants_; // every slave addressed since the start (told of the stop)
  uint64_t transactions_ = 0;
};

} // namespace vb
