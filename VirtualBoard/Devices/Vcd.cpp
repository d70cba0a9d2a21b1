// STUB: replaced by the waveform writer.
#include "Devices/Vcd.h"

namespace vb {

VcdWriter::VcdWriter(const std::string &path) : out_(path) {}
VcdWriter::~VcdWriter() = default;
bool VcdWriter::ok() const {
  return out_.good();
}
void VcdWriter::Scl(Nanos, bool) {}
void VcdWriter::Sda(Nanos, bool) {}

} // namespace vb
