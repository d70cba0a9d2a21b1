// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario: how the virtual board is set up before power-on and the steps
// that then happen, in order. Parsed and validated as a whole before anything
// runs, so that a bad scenario never runs half-way.
#pragma once

#include "Board/BoardConfig.h"
#include "Board/ProcessorStall.h"
#include "Core/Clock.h"
#include "Core/Trace.h"
#include "Devices/EcAnswer.h"
#include "Devices/I2cFault.h"
#include "Firmware/Events.h"

#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace re2 {
class RE2;
}

namespace vb {

// A bad scenario or argument: `path` names the field (`steps[3].code`), the
// message says what was expected.
class ScenarioError : public std::runtime_error {
public:
  ScenarioError(const std::string &path, const std::string &problem)
      : std::runtime_error(path.empty() ? problem : path + ": " + problem) {}
};

struct Step;

struct BootStep {};

struct EcCommandStep {
  uint32_t code = 0;
  std::optional<std::vector<uint8_t>> input;
  std::optional<std::vector<uint8_t>> output;
  // 0x3E10 only: the block-write record is built around these bytes.
  bool block = false;
  uint32_t blockAddress = 0;
  std::vector<uint8_t> blockData;
};

struct ExitBootServicesStep {
  std::vector<Step> during; // run inside another driver's notification
  NotificationPlace place;  // where that notification sits among the driver's
};

struct EcScriptStep {
  std::vector<EcAnswer> answers; // `fail_times` already expanded
};

struct I2cFaultStep {
  I2cFault fault;
};

struct StallStep {
  ProcessorStall stall;
};

struct MutexStep {
  uint8_t id = 0;
  uint8_t value = 0;
  std::optional<Nanos> releaseAfter;
};

struct InstallStep {
  std::string protocol;
};

// An application image started with the system table, as firmware starts one,
// and a command line in its load options, as the Shell passes one.
struct StartImageStep {
  std::string image; // found beside the driver image: DriverImage::ApplicationPath
  std::optional<std::string> commandLine; // the program's name first; none: no load options
};

// Text that the kind's text field (a console line, a fault's `what`) must
// contain, or a regular expression it must match somewhere (RE2's syntax,
// matched in time linear in the text, whatever the expression).
struct TextPattern {
  std::string text;
  std::shared_ptr<const re2::RE2> regex; // `matches`; none for `contains`
};

// What the EC must hold at that point: GPIO levels, bytes at EC addresses
// (region index in bits 23:16, offset below; nullopt: nothing written at that
// address), the last payload of input-only commands.
struct EcStateExpectation {
  std::map<uint8_t, uint8_t> gpio;
  std::map<uint32_t, std::optional<std::vector<uint8_t>>> regions;
  std::map<uint16_t, std::vector<uint8_t>> lastSet;
};

struct ExpectStep {
  std::string kind;               // event kind; empty for the pool and EC checks
  Event fields = Event::object(); // fields the event must hold, as written
  std::vector<TextPattern> patterns;
  std::optional<uint64_t> times; // exact number of matching events
  std::optional<uint64_t> poolOutstanding;
  std::optional<EcStateExpectation> ec;
  std::string text; // the step as written, for messages
};

struct Step {
  std::string path; // "steps[3]"
  std::string note;
  std::variant<BootStep, EcCommandStep, ExitBootServicesStep, EcScriptStep, I2cFaultStep, StallStep,
               MutexStep, InstallStep, StartImageStep, ExpectStep>
      action;
};

struct Scenario {
  std::string description;
  BoardConfig board;
  std::vector<Step> steps;
};

// Parses a whole scenario document; throws ScenarioError.
Scenario ParseScenario(const nlohmann::ordered_json &document);
// Reads and parses a scenario file ("-": `standardInput`); throws
// ScenarioError (malformed JSON, bad field) or std::runtime_error (a file
// that is missing, not a regular file, or larger than kMaxDocumentBytes).
Scenario LoadScenario(const std::string &path, std::istream &standardInput = std::cin);
// The `board` object alone, as `--board` gives it (JSON text, @file or @-).
BoardConfig ParseBoardArgument(const std::string &argument, std::istream &standardInput = std::cin);
// Parses JSON text; malformed text is a ScenarioError naming line and column.
nlohmann::ordered_json ParseJsonText(const std::string &text, const std::string &origin);

// The bytes a block write of `length` bytes carries when the scenario gives
// only a length: 00 01 02 ... FF 00 01 ..., easy to recognise in a trace.
std::vector<uint8_t> BlockPattern(size_t length);

} // namespace vb
