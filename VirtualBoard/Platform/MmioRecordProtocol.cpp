// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/MmioRecordProtocol.h"

#include "Core/Hex.h"

#include <cstring>
#include <type_traits>

namespace vb {
namespace {

// Record casts This to Instance, which rests on the interface sitting at the start of a
// standard-layout struct.
static_assert(std::is_standard_layout_v<MMIO_RECORD_PROTOCOL>);

// Writes longer than this are not something a register write describes.
constexpr UINTN kMaxCount = 256;

// Width is checked first, so bytes is 1, 2, 4 or 8. The untouched high bytes stay zero, which
// zero-extends narrow values.
uint64_t ReadValue(const void *at, size_t bytes) {
  uint64_t value = 0;
  std::memcpy(&value, at, bytes); // little-endian host; callers' copies need no alignment
  return value;
}

} // namespace

MmioRecordProtocol::MmioRecordProtocol(Machine &machine)
    : machine_(machine), instance_{{&MmioRecordProtocol::Record}, this} {
  machine.hostFunctions().Add(instance_.interface.Record);
}

EFI_STATUS EFIAPI MmioRecordProtocol::Record(MMIO_RECORD_PROTOCOL *This, UINTN Operation,
                                             UINTN Width, UINTN Address, UINTN Operand,
                                             VOID *Value) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Only valid for the pointer Interface() returned; the owner is read from the word after the
  // interface.
  MmioRecordProtocol &self = *reinterpret_cast<Instance *>(This)->owner;
  auto refuse = [&](const std::string &why) {
    self.machine_.ModelReport("mmio_record", why + " at " + Hex(Address));
    return EFI_INVALID_PARAMETER;
  };
  if (Width > 3) {
    return refuse("width code " + std::to_string(Width));
  }
  // Width code n means 2^n bytes, printed with two hex digits per byte: code 2 gives 4 bytes and 8
  // digits.
  const size_t bytes = size_t{1} << Width;
  const int digits = static_cast<int>(bytes * 2);
  if (Value == nullptr) {
    return refuse("no value pointer");
  }
  if (Operation == MMIO_RECORD_OPERATION_WRITE) {
    // Operand counts values here, so 3 values at width code 1 read 6 bytes, at offsets 0, 2 and 4
    // from Value.
    if (Operand == 0 || Operand > kMaxCount) {
      return refuse("write count " + std::to_string(Operand));
    }
    Event value;
    // A single write records a scalar value; more than one records an array in order.
    if (Operand == 1) {
      value = Hex(ReadValue(Value, bytes), digits);
    } else {
      value = Event::array();
      for (UINTN i = 0; i < Operand; i++) {
        value.push_back(Hex(ReadValue(static_cast<uint8_t *>(Value) + i * bytes, bytes), digits));
      }
    }
    self.machine_.trace().Emit(
        "record",
        {{"form", "write"}, {"addr", Hex(Address)}, {"value", value}, {"count", Operand}});
    return EFI_SUCCESS;
  }
  if (Operation == MMIO_RECORD_OPERATION_RMW) {
    // Only a null OR address is refused; the AND value is read from Value, as in a write.
    if (Operand == 0) {
      return refuse("no OR value pointer");
    }
    // In this form the operand carries the address of the caller's OR value.
    const void *orValue =
        reinterpret_cast<const void *>(Operand); // NOLINT(performance-no-int-to-ptr)
    self.machine_.trace().Emit("record", {{"form", "rmw"},
                                          {"addr", Hex(Address)},
                                          {"or", Hex(ReadValue(orValue, bytes), digits)},
                                          {"and", Hex(ReadValue(Value, bytes), digits)}});
    return EFI_SUCCESS;
  }
  return refuse("operation " + std::to_string(Operation));
}

} // namespace vb
