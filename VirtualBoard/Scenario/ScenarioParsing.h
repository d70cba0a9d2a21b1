// The parts of the scenario parser, one per section of the document.
#pragma once

#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"

namespace vb {

BoardConfig ParseBoardSection(const JsonField &board);
std::vector<Step> ParseStepsSection(const JsonField &steps);

} // namespace vb
