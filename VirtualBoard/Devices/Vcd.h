// The I2C bus waveform as a VCD file: 10 ns timescale, wires `scl` and `sda`,
// both high in $dumpvars; SDA changes only while SCL is low and never on the
// timestamp of an SCL edge; a final timestamp after the last change.
#pragma once

#include "Core/Clock.h"

#include <fstream>
#include <string>

namespace vb {

class VcdWriter {
public:
  explicit VcdWriter(const std::string &path);
  ~VcdWriter(); // writes the closing timestamp
  bool ok() const;
  // Levels at a time (ns); times never go backwards.
  void Scl(Nanos at, bool high);
  void Sda(Nanos at, bool high);

private:
  std::ofstream out_;
};

} // namespace vb
