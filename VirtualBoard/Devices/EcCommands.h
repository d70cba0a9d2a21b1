// SPDX-License-Identifier: BSD-2-Clause-Patent
// The EC command codes the board knows: what each request carries and what
// its answer holds. Shared by the EC model (payload checks, sample answers)
// and by ecsim (decoding requests and outputs for people).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

constexpr uint16_t kEcSetGpio = 0x0092;
constexpr uint16_t kEcGetGpio = 0x0093;
constexpr uint16_t kEcBlockWrite = 0x3E10;
constexpr uint16_t kEcVersion = 0x3FFF;

struct EcCommandInfo {
  uint16_t code;
  const char *name;       // the driver's routine for it: "EcReadVersion"
  uint16_t payloadLength; // bytes of request payload (block write: variable, 0 here)
  uint16_t answerLength;  // data bytes of a full answer; 0 for input-only commands
  // What a healthy EC answers to a read command unless told otherwise
  // (answerLength bytes; the version text and the GPIO level come from state).
  std::vector<uint8_t> sample;

  bool InputOnly() const { return answerLength == 0; }
};

// The 25 commands, in code order.
const std::vector<EcCommandInfo> &EcCommandTable();
// nullptr for a code that is not a command.
const EcCommandInfo *FindEcCommand(uint16_t code);

// The firmware version text a healthy EC reports.
extern const char *const kEcDefaultVersion;

} // namespace vb
