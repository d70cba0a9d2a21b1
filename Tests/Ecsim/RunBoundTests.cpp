// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario of a few lines can ask for hours of bus work; a run stops after
// the step that passes its bound of bus transactions, names that step, and
// runs nothing after it.
#include "BoardFixture.h"
#include "Scenario/ScenarioRunner.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

class RunBoundTest : public BoardFixture {};

TEST_F(RunBoundTest, TheStepThatPassesTheBoundEndsTheRun) {
  // Each GPIO command gives up after 100 attempts, one transaction each.
  const Scenario scenario = ParseScenario(ParseJsonText(R"({"steps": [
      {"do": "boot"},
      {"do": "ec", "respond": [{"fail_times": 300, "with": {"nack": "data"}}]},
      {"do": "ec_command", "code": "0x0092", "input": "0C01"},
      {"do": "ec_command", "code": "0x0092", "input": "0C01"},
      {"do": "ec_command", "code": "0x0092", "input": "0C01"}]})",
                                                        "bound.json"));
  ScenarioRunner runner(board(), {}, 150);

  EXPECT_EQ(runner.Run(scenario.steps), 1);
  EXPECT_EQ(runner.failure(), "steps[3]: the run stopped: more than 150 I2C transactions, the "
                              "most one run makes (split the scenario)");
  EXPECT_EQ(Events("command").size(), 2u);
  EXPECT_EQ(board().BusTransactions(), 200u);
}

} // namespace
} // namespace vb
