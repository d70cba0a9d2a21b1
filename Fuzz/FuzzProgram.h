// SPDX-License-Identifier: BSD-2-Clause-Patent
// What one fuzz input does to the board: a short program of caller commands,
// scripted EC answers, injected controller faults, processor stalls, another
// domain taking the hardware mutex and ExitBootServices, decoded from the input's bytes front to
// back (missing bytes read as 0, so every input is a program). The harnesses
// share the format and differ in the operations they draw and in how free the
// caller is; seeds are encoded from the example scenarios in the same format.
#pragma once

#include "Board/BoardConfig.h"
#include "Board/ProcessorStall.h"
#include "Core/Clock.h"
#include "Devices/EcAnswer.h"
#include "Devices/I2cFault.h"
#include "Scenario/CallerRecords.h"
#include "Scenario/Scenario.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vb::fuzz {

// What a harness draws from its input.
struct Focus {
  bool freeCaller = false; // any code, NULL pointers; else well-formed calls of the 25 commands
  bool ecAnswers = false;  // the EC's answers scripted from the input
  bool busFaults = false;  // controller faults, processor stalls, the other domain's mutex,
                           // ExitBootServices
};

// The harnesses, each named for what it varies.
constexpr Focus kEcAnswers{false, true, false};
constexpr Focus kCallerInput{true, false, false};
constexpr Focus kBusFaults{false, false, true};
struct Harness {
  const char *name;
  Focus focus;
};
constexpr Harness kHarnesses[] = {
    {"EcAnswers", kEcAnswers}, {"CallerInput", kCallerInput}, {"BusFaults", kBusFaults}};

struct CommandOp {
  uint32_t code = 0;
  std::optional<std::vector<uint8_t>> input;  // nullopt: Input is NULL
  std::optional<std::vector<uint8_t>> output; // nullopt: Output is NULL; else its contents before
  // 0x3E10: the record is built around a buffer of exactly these bytes.
  bool block = false;
  uint32_t blockAddress = 0;
  std::vector<uint8_t> blockData;
};
struct ScriptOp {
  std::vector<EcAnswer> answers;
};
struct FaultOp {
  I2cFault fault;
};
struct StallOp {
  ProcessorStall stall;
};
struct MutexOp {
  uint8_t value = 0;
  std::optional<Nanos> holdFor; // nullopt: for good
};
struct Op;
struct ExitOp {
  std::vector<Op> during; // run from another driver's notification
};
struct Op {
  std::variant<CommandOp, ScriptOp, FaultOp, StallOp, MutexOp, ExitOp> action;
};

struct Program {
  bool ecBusSetUpEarlier = false; // the platform flag set, the controller as it left it
  std::optional<MutexConfig> ecBusMutex;
  std::vector<Op> ops;
};

Program Decode(const uint8_t *data, size_t size, const Focus &focus);

// The scenario's steps in the input format of a harness with this focus;
// what the focus does not draw is left out.
std::vector<uint8_t> Encode(const Scenario &scenario, const Focus &focus);

} // namespace vb::fuzz
