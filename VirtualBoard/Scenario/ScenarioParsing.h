// SPDX-License-Identifier: BSD-2-Clause-Patent
// The parts of the scenario parser, one per section of the document.
#pragma once

#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"

namespace vb {

BoardConfig ParseBoardSection(const JsonField &board);
std::vector<Step> ParseStepsSection(const JsonField &steps);

// The parts of an `ec_command`, wherever they were written (a scenario step,
// `ecsim cmd`'s arguments), each naming its own place in messages; nullptr
// for a part not given. `block` is what gave a block (the step's `block`,
// `--address`); the block's data come from `blockData` or `blockLength`.
struct EcCommandFields {
  const JsonField *input = nullptr;
  const JsonField *output = nullptr;
  const JsonField *block = nullptr;
  const JsonField *blockAddress = nullptr;
  const JsonField *blockData = nullptr;
  const JsonField *blockLength = nullptr;
};
EcCommandStep ParseEcCommand(const JsonField &code, const EcCommandFields &fields);

} // namespace vb
