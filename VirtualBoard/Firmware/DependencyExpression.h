// SPDX-License-Identifier: BSD-2-Clause-Patent
// A driver's dependency expression in its binary form: the dependency section
// of its firmware file, which EDK II's build also writes beside the module as
// NAME.depex. A stack machine: PUSH and a protocol GUID (true while the
// protocol is installed), AND, OR, NOT, TRUE and FALSE, and END, which closes
// the expression with exactly one value on the stack. BEFORE and AFTER order a
// driver against another of its firmware volume and SOR holds it until it is
// asked for; this board's dispatcher has neither, so they are refused.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vb {

class DependencyExpression {
public:
  // The opcodes of the binary form.
  enum Opcode : uint8_t {
    kBefore = 0x00,
    kAfter = 0x01,
    kPush = 0x02,
    kAnd = 0x03,
    kOr = 0x04,
    kNot = 0x05,
    kTrue = 0x06,
    kFalse = 0x07,
    kEnd = 0x08,
    kSor = 0x09,
  };

  // The expression in `bytes`, checked whole before anything evaluates it;
  // nullopt, with `error` saying what and where, for an unknown or refused
  // opcode, a GUID cut short, an operator short of values, no END, bytes
  // after it, or other than one value at it.
  static std::optional<DependencyExpression> Decode(const std::vector<uint8_t> &bytes,
                                                    std::string &error);

  bool Holds(const std::function<bool(const EFI_GUID &)> &installed) const;

  // As an INF's [Depex] writes it: "gEfiPcdProtocolGuid AND
  // gEfiI2cMasterProtocolGuid", with `name` naming each GUID.
  std::string Text(const std::function<std::string(const EFI_GUID &)> &name) const;

  // The protocols it names, each once, in the order it names them first.
  std::vector<EFI_GUID> Protocols() const;

private:
  struct Op {
    uint8_t code;
    EFI_GUID guid; // PUSH's
  };
  std::vector<Op> ops_; // END left out
};

} // namespace vb
