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

class Clock {
public:
  Nanos Now() const { return now_; }
  void Advance(Nanos delta) { now_ += delta; }
  void AdvanceTo(Nanos when) {
    if (when > now_) {
      now_ = when;
    }
  }

private:
  Nanos now_ = 0;
};

} // namespace vb
