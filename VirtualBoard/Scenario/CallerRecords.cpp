#include "Scenario/CallerRecords.h"

#include "Devices/EcCommands.h"

namespace vb {

size_t InputRecordSize(uint32_t code) {
  if (code == kBlockWriteCode) {
    return kBlockWriteRecordSize;
  }
  // 0x0600 and 0x0601 send a payload of their own, not the caller's.
  if (code > 0xFFFF || code == 0x0600 || code == 0x0601) {
    return 0;
  }
  const EcCommandInfo *info = FindEcCommand(static_cast<uint16_t>(code));
  return info == nullptr ? 0 : info->payloadLength;
}

size_t OutputRecordSize(uint32_t code) {
  if (code == 0x0093) {
    return 2; // the GPIO number, then its level
  }
  if (code == 0x3FFF) {
    return 20; // up to 19 characters and their terminating 0
  }
  if (code > 0xFFFF) {
    return 0;
  }
  const EcCommandInfo *info = FindEcCommand(static_cast<uint16_t>(code));
  return info == nullptr ? 0 : info->answerLength;
}

} // namespace vb
