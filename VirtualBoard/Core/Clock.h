// SPDX-License-Identifier: BSD-2-Clause-Patent
// The one clock of the virtual board, in nanoseconds since power-on.
#pragma once

#include <cstdint>
#include <limits>

namespace vb {

using Nanos = uint64_t;

constexpr Nanos kMicrosecond = 1000;
constexpr Nanos kMillisecond = 1000 * kMicrosecond;
constexpr Nanos kSecond = 1000 * kMillisecond;
// A time that never comes: a device waiting for software has no next change.
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

class Machine;

// Read by everyone; moved only by the machine, which wakes the devices due on
// the way (Machine::AdvanceTo): time that skipped them would stamp their
// events late and let a register read miss a change.
class Clock {
public:
  Nanos Now() const { return now_; }

private:
  friend class Machine;
  void Advance(Nanos delta) { now_ += delta; }
  void AdvanceTo(Nanos when) {
    if (when > now_) {
      now_ = when;
    }
  }

  Nanos now_ = 0;
};

} // namespace vb
