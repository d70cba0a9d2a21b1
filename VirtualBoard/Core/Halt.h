// SPDX-License-Identifier: BSD-2-Clause-Patent
// The processor stopping for good (an assertion's dead loop, a debugger trap,
// or a wait that outlives the watchdog). Thrown from the seam through the
// driver's frames back to whoever called into the image; the run then ends.
#pragma once

#include <stdexcept>
#include <string>

namespace vb {

class Halted : public std::runtime_error {
public:
  explicit Halted(const std::string &reason) : std::runtime_error(reason) {}
};

} // namespace vb
