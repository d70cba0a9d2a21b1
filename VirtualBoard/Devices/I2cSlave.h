// SPDX-License-Identifier: BSD-2-Clause-Patent
// A device on an I2C bus, seen from the bus: what it answers, byte by byte.
#pragma once

#include "Core/Clock.h"

#include <cstdint>
#include <string>

namespace vb {

class I2cSlave {
public:
  virtual ~I2cSlave() = default;
  virtual std::string Name() const = 0;
  // A start or repeated start with this slave's address; true acknowledges it.
  virtual bool Start(bool read) = 0;
  // A byte the master wrote; true acknowledges it.
  virtual bool Write(uint8_t byte) = 0;
  // The next byte the master reads; `master_acks` is false for the last one.
  virtual uint8_t Read() = 0;
  virtual void MasterAck(bool /*master_acks*/) {}
  // The stop condition ending the transaction.
  virtual void Stop() = 0;
  // SCL held low by the slave before the next byte is clocked (clock stretching).
  virtual Nanos StretchBefore(bool /*read*/) { return 0; }
};

} // namespace vb
