// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's register-write recording protocol. Record describes one
// register access that firmware performed: operation 0 writes `Operand`
// (the count) values found at `Value`; operation 1 is a read-modify-write
// with the OR value at `Operand` and the AND value at `Value`. Each call is a
// `record` event; the pointers are read during the call only and nothing is
// kept. An operation or width it does not know, or a missing pointer, is
// misuse (a `model` event) and gets EFI_INVALID_PARAMETER.
#pragma once

#include "Core/Machine.h"

#include <Protocol/MmioRecord.h>

namespace vb {

class MmioRecordProtocol {
public:
  explicit MmioRecordProtocol(Machine &machine);
  MMIO_RECORD_PROTOCOL *Interface() { return &instance_.interface; }

private:
  // The interface first, so that Record finds its board from `This`.
  struct Instance {
    MMIO_RECORD_PROTOCOL interface;
    MmioRecordProtocol *owner;
  };
  static EFI_STATUS EFIAPI Record(MMIO_RECORD_PROTOCOL *This, UINTN Operation, UINTN Width,
                                  UINTN Address, UINTN Operand, VOID *Value);

  Machine &machine_;
  Instance instance_;
};

} // namespace vb
