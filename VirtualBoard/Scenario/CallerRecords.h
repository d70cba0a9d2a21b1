// SPDX-License-Identifier: BSD-2-Clause-Patent
// The caller's records of each command, as the protocol's public header gives
// them: how many bytes EcCommand reads from Input and writes to Output. The
// runner owns those buffers, so a buffer too small for its command is refused
// before anything runs: the driver cannot know a buffer's size and would
// write past it. The fuzz program, the benchmarks and the tests take their
// list of commands from here too.
#pragma once

#include <Protocol/EcPlatform.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vb {

constexpr uint32_t kBlockWriteCode = EC_CMD_BLOCK_WRITE;

struct CallerRecord {
  uint32_t code;
  size_t input;  // bytes read from Input; 0: the command does not read it
  size_t output; // bytes written to Output at most; 0: the command does not write it
};

// The 25 commands, in code order.
const std::vector<CallerRecord> &CallerRecords();
// nullptr for a code that is not a command.
const CallerRecord *FindCallerRecord(uint32_t code);

// Bytes read from Input; 0 when the command does not read it.
size_t InputRecordSize(uint32_t code);
// Bytes written to Output; 0 when the command does not write it.
size_t OutputRecordSize(uint32_t code);

} // namespace vb
