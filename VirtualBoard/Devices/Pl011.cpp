// STUB: replaced by the PL011 model.
#include "Devices/Pl011.h"

namespace vb {

Pl011::Pl011(Machine &machine, const UartConfig &) : machine_(machine) {}
uint32_t Pl011::Read(uint64_t, unsigned) {
  return 0;
}
void Pl011::Write(uint64_t, unsigned, uint32_t) {}
void Pl011::Sync() {}
void Pl011::Flush() {}

} // namespace vb
