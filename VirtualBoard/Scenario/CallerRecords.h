// The caller's records of each command: how many bytes EcCommand reads from
// Input and writes to Output. The runner owns those buffers, so a buffer too
// small for its command is refused before anything runs: the driver cannot
// know a buffer's size and would write past it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vb {

constexpr uint32_t kBlockWriteCode = 0x3E10;
constexpr size_t kBlockWriteRecordSize = 16; // Address, Length, Data (a host address)

// Bytes read from Input; 0 when the command does not read it.
size_t InputRecordSize(uint32_t code);
// Bytes written to Output; 0 when the command does not write it.
size_t OutputRecordSize(uint32_t code);

} // namespace vb
