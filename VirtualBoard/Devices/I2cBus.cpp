// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Devices/I2cBus.h"

#include "Core/Hex.h"
#include "Devices/Vcd.h"

#include <algorithm>

namespace vb {

I2cBus::I2cBus(Machine &machine, int controller) : machine_(machine), controller_(controller) {}

// A second slave attached at the same address replaces the first.
void I2cBus::Attach(uint8_t address, I2cSlave *slave) {
  slaves_[address] = slave;
}

I2cSlave *I2cBus::SlaveAt(uint8_t address) const {
  auto it = slaves_.find(address);
  return it == slaves_.end() ? nullptr : it->second;
}

void I2cBus::Scl(Nanos at, bool high) {
  if (vcd_ != nullptr) {
    vcd_->Scl(at, high);
  }
}

void I2cBus::Sda(Nanos at, bool high) {
  if (vcd_ != nullptr) {
    vcd_->Sda(at, high);
  }
}

// Bit n of the byte starts (7 - n) periods after `at`, and the acknowledge bit starts 8 periods
// after it. Acknowledged is drawn low. With a period of 10000 ns, bit 0 starts at at + 70000 and
// the acknowledge at at + 80000.
void I2cBus::ByteBits(Nanos at, Nanos period, uint8_t byte, bool ack) {
  if (vcd_ == nullptr) {
    return;
  }
  for (int bit = 7; bit >= 0; bit--) {
    Bit(at + (7 - bit) * period, period, ((byte >> bit) & 1) != 0);
  }
  Bit(at + 8 * period, period, !ack);
}

void I2cBus::Bit(Nanos at, Nanos period, bool level) {
  Sda(at + period / 4, level);
  Scl(at + period / 2, true);
  Scl(at + period, false);
}

// After an acknowledge SDA may be low, so a repeated start first raises it. A first start has SDA
// already high on an idle bus.
void I2cBus::Start(Nanos at, Nanos period, bool repeated) {
  if (repeated) {
    Sda(at + period / 4, true);
    Scl(at + period / 2, true);
    Sda(at + 3 * period / 4, false);
  } else {
    Sda(at + period / 2, false);
  }
  Scl(at + period, false);
}

// The slave is looked up by wire_byte >> 1. A slave whose Start refuses is treated as absent:
// nothing is addressed, so later writes go unacknowledged and reads give 0xFF. released_ is reset
// so the newly addressed slave drives SDA again. participants_ holds each slave once, so each gets
// one Stop.
bool I2cBus::Address(Nanos at, Nanos period, uint8_t wire_byte) {
  I2cSlave *slave = SlaveAt(wire_byte >> 1);
  bool ack = slave != nullptr && slave->Start((wire_byte & 1) != 0);
  addressed_ = ack ? slave : nullptr;
  released_ = false;
  if (ack && std::find(participants_.begin(), participants_.end(), slave) == participants_.end()) {
    participants_.push_back(slave);
  }
  ByteBits(at, period, wire_byte, ack);
  OpenOperation(wire_byte, ack);
  return ack;
}

Nanos I2cBus::StretchBefore(bool read) {
  return addressed_ == nullptr || released_ ? 0 : addressed_->StretchBefore(read);
}

// Bytes are recorded only inside an open operation. The operation's ack stays true only while
// every byte so far was acknowledged.
bool I2cBus::Write(Nanos at, Nanos period, uint8_t byte) {
  bool ack = addressed_ != nullptr && addressed_->Write(byte);
  ByteBits(at, period, byte, ack);
  if (!ops_.empty()) {
    bytes_.push_back(byte);
    ops_.back().size++;
    ops_.back().ack = ops_.back().ack && ack;
  }
  return ack;
}

uint8_t I2cBus::Read(Nanos at, Nanos period, bool master_acks) {
  uint8_t byte = 0xFF;
  if (addressed_ != nullptr && !released_) {
    byte = addressed_->Read();
    // The slave learns the master's acknowledge right after its byte.
    addressed_->MasterAck(master_acks);
    // A slave transmitter whose byte was refused lets SDA go.
    released_ = !master_acks;
  }
  ByteBits(at, period, byte, master_acks);
  if (!ops_.empty()) {
    bytes_.push_back(byte);
    ops_.back().size++;
  }
  return byte;
}

void I2cBus::StopCondition(Nanos at, Nanos period) {
  Sda(at + period / 4, false);
  Scl(at + period / 2, true);
  Sda(at + period, true); // the stop: the instant its transaction ends
}

// Slaves are told of the stop after its waveform is drawn. Then the transaction is emitted and the
// bus state is cleared.
void I2cBus::Stop(Nanos at, Nanos period) {
  StopCondition(at, period);
  for (I2cSlave *slave : participants_) {
    slave->Stop();
  }
  Emit(true);
}

// The timing is a start of one period, nine bit periods from at + period, and a stop from at + 10
// periods, so the result is at + 11 periods. Our address goes on record as one operation that was
// not acknowledged.
Nanos I2cBus::LoseArbitration(Nanos at, Nanos period, uint8_t wire_byte, uint8_t winner) {
  // Up to the lost bit both masters drive the same levels: the wire shows the winner's.
  Start(at, period, false);
  ByteBits(at + period, period, winner, false);
  StopCondition(at + 10 * period, period);
  OpenOperation(wire_byte, false);
  Emit(false, true);
  return at + 11 * period;
}

void I2cBus::OpenOperation(uint8_t wire_byte, bool ack) {
  ops_.push_back(
      Operation{static_cast<uint8_t>(wire_byte >> 1), (wire_byte & 1) != 0, ack, bytes_.size(), 0});
}

// The addressed state is cleared even when nothing was recorded. Only an emitted transaction
// counts in transactions_. The event's addr is that of the first operation, and a later operation
// adds its own addr only when it differs.
void I2cBus::Emit(bool stop, bool arbitrationLost) {
  addressed_ = nullptr;
  released_ = false;
  participants_.clear();
  if (ops_.empty()) {
    return; // a start and stop with nothing between
  }
  ++transactions_;
  Trace::Writer event = machine_.trace().Write("i2c");
  event.Add("addr", Trace::Value::Hex(ops_.front().address, 2)).BeginList("ops");
  for (const Operation &op : ops_) {
    event.BeginObject()
        .Add("dir", op.read ? "r" : "w")
        .Add("bytes", Trace::Value::HexBytes(bytes_.data() + op.first, op.size))
        .Add("ack", op.ack);
    if (op.address != ops_.front().address) {
      event.Add("addr", Trace::Value::Hex(op.address, 2));
    }
    event.EndObject();
  }
  event.EndList().Add("stop", stop);
  if (arbitrationLost) {
    event.Add("arbitration_lost", true);
  }
  event.Add("controller", controller_).Emit();
  ops_.clear();
  bytes_.clear();
}

} // namespace vb
