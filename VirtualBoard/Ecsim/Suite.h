// SPDX-License-Identifier: BSD-2-Clause-Patent
// `ecsim run`: one scenario, told step by step, or a suite of them, one
// result line each and a closing count; either can also be written as JUnit
// XML for CI systems.
#pragma once

#include "Ecsim/Session.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vb {

struct RunOptions {
  std::vector<std::string> scenarios;
  std::string junit; // "-": standard output
};

// Exit status: 0 when every scenario met its expectations, 1 when one did
// not, 2 when one was not a valid scenario (or for bad arguments).
// "-" reads a scenario from `in`.
int RunScenarios(const RunOptions &run, const CommonOptions &common, const OutputOptions &outputs,
                 std::istream &in, std::ostream &out, std::ostream &err);

// One scenario's result, as the suite and the JUnit file tell it.
struct ScenarioResult {
  enum class Outcome { Passed, Failed, Invalid };
  std::string path;
  Outcome outcome = Outcome::Passed;
  std::string message; // why it failed or was refused; "" when it passed
};

// The results as JUnit XML: one test case per scenario, a `failure` for an
// expectation not met, an `error` for a scenario that could not run.
void WriteJunit(const std::vector<ScenarioResult> &results, std::ostream &out);

} // namespace vb
