// SPDX-License-Identifier: BSD-2-Clause-Patent
// A controller and its bus on a bare machine, with a memory slave at 0x50 and
// the waveform recorded: register-level tests drive the model the way any
// software would, and move time the one way the board does, through the
// machine, which wakes the controller whenever its wires change.
#pragma once

#include "Core/Machine.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cController.h"
#include "Devices/MemorySlave.h"
#include "Devices/Vcd.h"
#include "Waveform.h"

#include <sstream>
#include <string>
#include <vector>

namespace vb {

using namespace i2creg;

// SCL period in ns from the documented frequency 200 MHz / (22 (A+1) (B+1)).
constexpr Nanos SclPeriod(uint32_t divA, uint32_t divB) {
  return kSecond * 22 * (divA + 1) * (divB + 1) / kI2cInputClockHz;
}

// A memory slave that records what the master answered to each byte it read.
struct AckRecordingMemory : MemorySlave {
  void MasterAck(bool acks) override { acks_.push_back(acks); }
  std::vector<bool> acks_;
};

struct I2cRig {
  static constexpr uint8_t kMemoryAddress = 0x50;
  // Dividers within the IP's 400 kHz rating: 363.6 kHz, a period of 2.75 us.
  static constexpr uint32_t kDivA = 0;
  static constexpr uint32_t kDivB = 24;
  static constexpr Nanos kP = SclPeriod(kDivA, kDivB);

  Machine machine;
  I2cBus bus{machine, 6};
  I2cController controller;
  AckRecordingMemory memory;
  std::ostringstream vcdText;
  VcdWriter vcd{vcdText};

  explicit I2cRig(I2cRevision revision = kDefaultI2cRevision)
      : controller(machine, 6, bus, revision) {
    bus.Attach(kMemoryAddress, &memory);
    bus.SetWaveform(&vcd);
  }

  uint32_t Get(uint64_t reg) { return controller.Read(reg, 32); }
  void Set(uint64_t reg, uint32_t value) { controller.Write(reg, 32, value); }
  Nanos Now() { return machine.clock().Now(); }
  void At(Nanos when) { machine.AdvanceTo(when); }

  // Master mode, 7-bit addressing, acknowledge on, the given dividers.
  void Master(uint32_t divA, uint32_t divB, uint32_t more = 0) {
    Set(kCr, kCrMs | kCrNea | kCrAcken | (divA << 14) | (divB << 8) | more);
  }
  // The same at the rated dividers, kP a period.
  void Rated(uint32_t more = 0) { Master(kDivA, kDivB, more); }
  void Queue(const std::vector<uint8_t> &bytes) {
    for (uint8_t byte : bytes) {
      Set(kData, byte);
    }
  }
  std::vector<uint8_t> Drain(size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; i++) {
      bytes.push_back(static_cast<uint8_t>(Get(kData)));
    }
    return bytes;
  }
  // Read-and-write-back, as software clears ISR.
  uint32_t TakeIsr() {
    uint32_t isr = Get(kIsr);
    Set(kIsr, isr);
    return isr;
  }
  bool BusActive() { return (Get(kSr) & kSrBa) != 0; }

  std::vector<Event> Events(const std::string &kind) { return machine.trace().OfKind(kind); }
  // The waveform so far.
  Waveform Wire() const { return Waveform(vcdText.str()); }
  // The `what` of every `model` event so far.
  std::vector<std::string> Reports() {
    std::vector<std::string> reports;
    for (const Event &event : Events("model")) {
      reports.push_back(event["what"].get<std::string>());
    }
    return reports;
  }
  bool Reported(const std::string &fragment) {
    for (const std::string &what : Reports()) {
      if (what.find(fragment) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
};

} // namespace vb
