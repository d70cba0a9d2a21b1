// SPDX-License-Identifier: BSD-2-Clause-Patent
// A bus waveform as a VCD file holds it (wires `scl` and `sda`), read back the
// way a logic analyser reads it: the conditions and the levels, at their
// times in nanoseconds.
#pragma once

#include "Core/Clock.h"

#include <string>
#include <vector>

namespace vb {

class Waveform {
public:
  explicit Waveform(const std::string &vcd);
  // SDA falling while SCL is high: starts and repeated starts.
  std::vector<Nanos> Starts() const;
  // SDA rising while SCL is high: stops.
  std::vector<Nanos> Stops() const;
  // SCL falling: the end of each bit (and of a start's or a stop's period).
  std::vector<Nanos> SclFalls() const;
  // SCL's level at a time (after any change at that very time).
  bool SclHigh(Nanos at) const;

private:
  struct Change {
    Nanos at;
    bool scl; // which wire: SCL, or SDA
    bool high;
  };
  // Times of the changes of one wire to one level while the other is high.
  std::vector<Nanos> Edges(bool scl, bool high, bool whileOtherHigh) const;

  std::vector<Change> changes_;
};

} // namespace vb
