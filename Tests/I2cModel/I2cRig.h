// SPDX-License-Identifier: BSD-2-Clause-Patent
// A controller and its bus on a bare machine, with a memory slave at 0x50:
// register-level tests drive the model the way any software would, and move
// the clock themselves.
#pragma once

#include "Core/Machine.h"
#include "Devices/I2cBus.h"
#include "Devices/I2cController.h"
#include "Devices/MemorySlave.h"

#include <string>
#include <vector>

namespace vb {

using namespace i2creg;

struct I2cRig {
  static constexpr uint8_t kMemoryAddress = 0x50;

  Machine machine;
  I2cBus bus{machine, 6};
  I2cController controller{machine, 6, bus};
  MemorySlave memory;

  I2cRig() { bus.Attach(kMemoryAddress, &memory); }

  uint32_t Get(uint64_t reg) { return controller.Read(reg, 32); }
  void Set(uint64_t reg, uint32_t value) { controller.Write(reg, 32, value); }
  Nanos Now() { return machine.clock().Now(); }
  void At(Nanos when) { machine.clock().AdvanceTo(when); }

  // Master mode, 7-bit addressing, acknowledge on, the given dividers.
  void Master(uint32_t divA, uint32_t divB, uint32_t more = 0) {
    Set(kCr, kCrMs | kCrNea | kCrAcken | (divA << 14) | (divB << 8) | more);
  }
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
