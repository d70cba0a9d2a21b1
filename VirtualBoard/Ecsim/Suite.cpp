// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Suite.h"

#include "Ecsim/Ecsim.h"
#include "Ecsim/RunFiles.h"
#include "Scenario/Scenario.h"
#include "Scenario/ScenarioRunner.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace vb {

namespace {

using Outcome = ScenarioResult::Outcome;

// A scenario read and checked before anything runs, or why it could not be.
struct LoadedScenario {
  // Empty when reading or checking the file failed, and then `error` holds what was thrown.
  std::optional<Scenario> scenario;
  std::string error;
};

// Runs one scenario with the outputs given; unless they are quiet, its steps
// are told in the report as they run.
ScenarioResult RunOne(const std::string &path, const LoadedScenario &loaded,
                      const CommonOptions &common, const OutputOptions &outputs, std::ostream &out,
                      std::ostream &err) {
  // The result starts as passed and changes only when loading, running or finishing goes wrong.
  ScenarioResult result{path, Outcome::Passed, ""};
  // A scenario that failed to load is reported as Invalid without a board ever being built for it.
  if (!loaded.scenario) {
    result.outcome = Outcome::Invalid;
    result.message = loaded.error;
    return result;
  }
  const Scenario &scenario = *loaded.scenario;
  try {
    // The Session is built inside the try, so an output that cannot be opened becomes an Invalid
    // result rather than ending the whole run.
    Session session(common, outputs, scenario.board, out, err);
    if (!scenario.description.empty()) {
      session.Note(scenario.description);
    }
    // The runner's lines go through Note, so they stay in order with the report and are dropped
    // when the outputs are quiet.
    ScenarioRunner runner(session.board(), [&](const std::string &line) { session.Note(line); });
    const int status = runner.Run(scenario.steps);
    // Finish runs before the status is read: an output not written whole throws here, so even a
    // run whose steps all passed ends up Invalid.
    session.Finish();
    if (status != kExitRan) {
      result.outcome = Outcome::Failed;
      result.message = runner.failure();
    }
  } catch (const std::exception &error) {
    result.outcome = Outcome::Invalid;
    result.message = error.what();
  }
  return result;
}

// Whether a step (or one it runs) expects register accesses, which only
// --mmio traces.
bool ExpectsMmio(const std::vector<Step> &steps) {
  // Recurses into an ExitBootServices step's `during` steps, so an mmio expectation nested there
  // also counts.
  for (const Step &step : steps) {
    const auto *expect = std::get_if<ExpectStep>(&step.action);
    const auto *exit = std::get_if<ExitBootServicesStep>(&step.action);
    if ((expect != nullptr && expect->kind == "mmio") ||
        (exit != nullptr && ExpectsMmio(exit->during))) {
      return true;
    }
  }
  return false;
}

std::string Named(const std::string &path) {
  return path == "-" ? "standard input" : path;
}

// Each line of `text` indented by `margin`.
std::string Indented(const std::string &text, const std::string &margin) {
  // The margin goes first and again after every newline, so "a\nb" with "  " gives "  a\n  b", and
  // a trailing newline leaves a trailing margin.
  std::string indented = margin;
  for (char c : text) {
    indented += c;
    if (c == '\n') {
      indented += margin;
    }
  }
  return indented;
}

// Escapes the characters that matter inside double-quoted attributes and text, and drops control
// characters other than newline and tab.
std::string XmlText(const std::string &text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    case '"':
      escaped += "&quot;";
      break;
    default:
      // XML 1.0 has no place for other control characters.
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t') {
        escaped += c;
      }
    }
  }
  return escaped;
}

// Invalid wins at once over Failed, and Failed over a clean run: [Failed, Invalid] gives
// kExitBadInput and [Passed, Failed] gives kExitExpectFailed.
int ExitStatus(const std::vector<ScenarioResult> &results) {
  int status = kExitRan;
  for (const ScenarioResult &result : results) {
    if (result.outcome == Outcome::Invalid) {
      return kExitBadInput;
    }
    if (result.outcome == Outcome::Failed) {
      status = kExitExpectFailed;
    }
  }
  return status;
}

} // namespace

void WriteJunit(const std::vector<ScenarioResult> &results, std::ostream &out) {
  size_t failures = 0, errors = 0;
  for (const ScenarioResult &result : results) {
    failures += result.outcome == Outcome::Failed ? 1 : 0;
    errors += result.outcome == Outcome::Invalid ? 1 : 0;
  }
  // The same counts go on both the testsuites and the testsuite element; errors counts the Invalid
  // results.
  const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                             "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"ecsim\" " << counts << ">\n"
      << "  <testsuite name=\"ecsim\" " << counts << ">\n";
  for (const ScenarioResult &result : results) {
    // The directory becomes the classname and the file the name: "suite/a.json" gives "suite" and
    // "a.json", while "a.json" or "-" has no directory and gets ".".
    const std::filesystem::path path(result.path);
    const std::string directory = path.parent_path().string();
    out << "    <testcase classname=\"" << XmlText(directory.empty() ? "." : directory)
        << "\" name=\"" << XmlText(path.filename().string()) << "\"";
    if (result.outcome == Outcome::Passed) {
      out << "/>\n";
      continue;
    }
    const char *element = result.outcome == Outcome::Failed ? "failure" : "error";
    // With no newline, find returns npos and substr keeps the whole message; the attribute holds
    // the first line and the element body holds all of it.
    const std::string firstLine = result.message.substr(0, result.message.find('\n'));
    out << ">\n      <" << element << " message=\"" << XmlText(firstLine) << "\">"
        << XmlText(result.message) << "</" << element << ">\n    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

int RunScenarios(const RunOptions &run, const CommonOptions &common, const OutputOptions &outputs,
                 std::istream &in, std::ostream &out, std::ostream &err) {
  // Only more than one path makes a suite; a single path is told step by step.
  const bool suite = run.scenarios.size() > 1;
  // The message names --trace whenever a trace is given, and --vcd only when it is the sole one of
  // the two.
  if (suite && (!outputs.trace.empty() || !outputs.vcd.empty())) {
    throw ScenarioError(
        outputs.trace.empty() ? "--vcd" : "--trace",
        "writes one scenario's run; give one scenario, or leave it out for a suite");
  }
  if (std::count(run.scenarios.begin(), run.scenarios.end(), "-") > 1) {
    throw ScenarioError("-", "standard input is read once; name it once");
  }
  // Every input read and checked before any output is opened.
  std::vector<NamedPath> inputs = ImageInputs(common);
  // Every scenario is loaded before anything runs; a file that fails keeps its error and becomes
  // an Invalid result later, so the other scenarios still run.
  std::vector<LoadedScenario> loaded;
  bool expectsMmio = false;
  for (const std::string &path : run.scenarios) {
    inputs.push_back({"a scenario file", path});
    LoadedScenario &each = loaded.emplace_back();
    try {
      each.scenario = LoadScenario(path, in);
      // Each application a scenario names is added to the inputs so that CheckOutputPaths sees it
      // alongside the output paths.
      for (NamedPath &application : ApplicationInputs(each.scenario->steps, inputs.front().path)) {
        inputs.push_back(std::move(application));
      }
      expectsMmio = expectsMmio || ExpectsMmio(each.scenario->steps);
    } catch (const std::exception &error) {
      each.scenario.reset();
      each.error = error.what();
    }
  }
  // --mmio alone is refused unless some scenario expects an mmio event, which makes the register
  // accesses traced worth having.
  if (!outputs.mmio.empty() && outputs.trace.empty() && !expectsMmio) {
    throw ScenarioError("--mmio", "adds register accesses to the trace, and no --trace is given "
                                  "(nor does the scenario expect an mmio event); give --trace "
                                  "FILE");
  }
  CheckOutputPaths({{"--trace", outputs.trace}, {"--vcd", outputs.vcd}, {"--junit", run.junit}},
                   inputs);
  std::unique_ptr<OutputFile> junit;
  if (!run.junit.empty()) {
    // The JUnit file is opened only after every check has passed, and before any scenario runs.
    junit = std::make_unique<OutputFile>("--junit", run.junit, out);
  }
  // When the JUnit XML takes standard output, lines for people move to standard error so that the
  // XML stays whole.
  std::ostream &people = junit && junit->IsStandardOutput() ? err : out;

  std::vector<ScenarioResult> results;
  if (!suite) {
    // One scenario: told step by step.
    results.push_back(RunOne(run.scenarios[0], loaded[0], common, outputs, people, err));
    const ScenarioResult &result = results.back();
    if (result.outcome == Outcome::Invalid) {
      err << "ecsim: " << result.message << "\n";
    } else if (result.outcome == Outcome::Failed) {
      err << Named(result.path) << ": " << result.message << "\n";
    } else if (!outputs.quiet) {
      (WritesStandardOutput(outputs.trace) || WritesStandardOutput(outputs.vcd) ? err : people)
          << Named(result.path) << ": every expectation met\n";
    }
  } else {
    // A suite: one line each, the details of what failed, then the count.
    OutputOptions silent = outputs;
    // Each scenario of a suite runs quiet, so its steps are not told and only the one-line result
    // appears.
    silent.quiet = true;
    size_t passed = 0;
    for (size_t i = 0; i < run.scenarios.size(); i++) {
      const std::string &path = run.scenarios[i];
      results.push_back(RunOne(path, loaded[i], common, silent, people, err));
      const ScenarioResult &result = results.back();
      if (result.outcome == Outcome::Passed) {
        passed++;
        if (!outputs.quiet) {
          people << "PASS   " << path << "\n";
        }
        continue;
      }
      // Even when quiet, a failure or error is still written, to standard error; only the PASS
      // lines and the closing count are left out.
      std::ostream &to = outputs.quiet ? err : people;
      to << (result.outcome == Outcome::Failed ? "FAIL   " : "ERROR  ") << path << "\n"
         << Indented(result.message, "       ") << "\n";
    }
    if (!outputs.quiet) {
      // The "failed" count includes the scenarios that were Invalid as well as those that Failed.
      people << passed << " passed, " << results.size() - passed << " failed\n";
    }
  }
  // The XML is written only after every scenario has run, because the counts at its head need all
  // of the results.
  if (junit) {
    WriteJunit(results, junit->stream());
    junit->Close();
  }
  return ExitStatus(results);
}

} // namespace vb
