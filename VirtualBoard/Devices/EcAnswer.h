// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scripted answer of the embedded controller to one exchange.
#pragma once

#include <cstdint>
#include <vector>

namespace vb {

struct EcAnswer {
  enum class Kind {
    Data,          // a well-formed response carrying `bytes`
    Status,        // a well-formed response with status `value` and no data
    ChecksumDelta, // the normal response with its checksum off by `value`
    Length,        // the normal response with its length field set to `value`
    Raw,           // exactly `bytes`, then 0xFF
    NackAddress,   // no acknowledge of its address
    NackData,      // no acknowledge of the request's bytes
    Stretch,       // the normal response after holding SCL for `value` microseconds
  };
  Kind kind;
  std::vector<uint8_t> bytes;
  int64_t value = 0;
};

} // namespace vb
