// SPDX-License-Identifier: BSD-2-Clause-Patent
// The I2C bus waveform as a VCD file: 1 ns timescale (the board's own clock,
// so that each edge is at the very time of the trace), wires `scl` and `sda`,
// both high in $dumpvars; SDA changes only while SCL is low and never on the
// timestamp of an SCL edge; a final timestamp after the last change.
//
// The writer records levels as they are given; keeping SDA away from SCL edges
// is the bus's job (it places every SDA change a quarter period from them).
#pragma once

#include "Core/Clock.h"

#include <fstream>
#include <ostream>
#include <string>

namespace vb {

class VcdWriter {
public:
  // Writes to a file of its own.
  explicit VcdWriter(const std::string &path);
  // Writes to `out`, which outlives the writer; its owner checks that
  // everything was written.
  explicit VcdWriter(std::ostream &out);
  ~VcdWriter(); // writes the closing timestamp
  VcdWriter(const VcdWriter &) = delete;
  VcdWriter &operator=(const VcdWriter &) = delete;
  bool ok() const;
  // Levels at a time (ns); times never go backwards.
  void Scl(Nanos at, bool high);
  void Sda(Nanos at, bool high);

private:
  void Change(Nanos at, char id, bool high, bool &level);
  void Header();

  std::ofstream file_;
  std::ostream &out_;
  bool scl_ = true;
  bool sda_ = true;
  Nanos last_ = 0; // timestamp of the last block written
};

} // namespace vb
