// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario/CallerRecords.h"

namespace vb {

// Builds the list once by expanding the protocol header's command table into {code, input, output}
// entries. Lookups scan it in order, and the size helpers return 0 for an unknown code, just as
// for a command that does not use that buffer.
const std::vector<CallerRecord> &CallerRecords() {
#define VB_CALLER_RECORD(Code, InputSize, OutputSize) {(Code), (InputSize), (OutputSize)},
  static const std::vector<CallerRecord> kRecords = {EC_PLATFORM_COMMAND_TABLE(VB_CALLER_RECORD)};
#undef VB_CALLER_RECORD
  return kRecords;
}

const CallerRecord *FindCallerRecord(uint32_t code) {
  for (const CallerRecord &record : CallerRecords()) {
    if (record.code == code) {
      return &record;
    }
  }
  return nullptr;
}

size_t InputRecordSize(uint32_t code) {
  const CallerRecord *record = FindCallerRecord(code);
  return record == nullptr ? 0 : record->input;
}

size_t OutputRecordSize(uint32_t code) {
  const CallerRecord *record = FindCallerRecord(code);
  return record == nullptr ? 0 : record->output;
}

} // namespace vb
