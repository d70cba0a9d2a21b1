// SPDX-License-Identifier: BSD-2-Clause-Patent
// Controller and bus faults that a scenario injects into the next transfer.
#pragma once

#include <cstdint>

namespace vb {

struct I2cFault {
  enum class Kind {
    BusBusy,         // another master owns the bus for `value` microseconds
    Timeout,         // a slave holds SCL low past TIME_OUT
    ArbitrationLost, // another master wins arbitration
    RxExtraBytes,    // the rollover erratum: `value` more bytes received
    ClrFifoStuck,    // CR.CLR_FIFO never reads back 0
  };
  Kind kind;
  uint64_t value = 0;
};

} // namespace vb
