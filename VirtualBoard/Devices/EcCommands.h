// The EC command codes the board knows: what each request carries and how
// many data bytes its answer holds. Shared by the EC model (sample answers)
// and by ecsim (decoding requests and outputs for people).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

struct EcCommandInfo {
  uint16_t code;
  const char *name;       // "" where the board knows no name
  uint16_t payloadLength; // bytes of request payload (block write: variable, 0 here)
  uint16_t answerLength;  // data bytes of a full answer; 0 for input-only commands
};

// The 25 commands, in code order.
const std::vector<EcCommandInfo> &EcCommandTable();
// nullptr for a code that is not a command.
const EcCommandInfo *FindEcCommand(uint16_t code);

} // namespace vb
