// SPDX-License-Identifier: BSD-2-Clause-Patent
// The reference in docs/Scenarios.md says what the program does: every field
// every event carries (and no other), every command with its name.
#include "Core/Hex.h"
#include "Devices/EcCommands.h"
#include "EcsimProgram.h"
#include "Scenario/EventFields.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vb {
namespace {

std::string Reference() {
  std::ifstream file(std::string(EC_SOURCE_DIR) + "/docs/Scenarios.md");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The table row that starts with `first` in its first cell, in the section
// that begins with `heading`.
std::string Row(const std::string &reference, const std::string &heading,
                const std::string &first) {
  const size_t at = reference.find("\n| " + first + " |", reference.find("\n" + heading + "\n"));
  if (at == std::string::npos) {
    return "";
  }
  return reference.substr(at + 1, reference.find('\n', at + 1) - at - 1);
}

TEST(Documentation, TheTraceTableNamesEveryFieldOfEveryEvent) {
  const std::string reference = Reference();
  for (const EventShape &shape : EventShapes()) {
    const std::string row = Row(reference, "## Trace", "`" + std::string(shape.kind) + "`");
    ASSERT_FALSE(row.empty()) << shape.kind;
    for (const FieldShape &field : shape.fields) {
      EXPECT_NE(row.find("`" + std::string(field.name) + "`"), std::string::npos)
          << shape.kind << " lacks " << field.name << ": " << row;
    }
  }
}

// What the examples emit (and the register accesses of one): no field the
// reference does not name.
TEST(Documentation, EventsCarryOnlyTheFieldsTheReferenceNames) {
  const std::string examples = std::string(EC_SOURCE_DIR) + "/examples";
  std::vector<std::vector<std::string>> runs = {
      {"run", "--quiet", "--mmio", examples + "/healthy-boot.json"}};
  for (const auto &entry : std::filesystem::directory_iterator(examples)) {
    runs.push_back({"run", "--quiet", entry.path().string()});
  }
  for (std::vector<std::string> &run : runs) {
    ScratchFile trace("trace.jsonl");
    run.insert(run.end(), {"--trace", trace.path()});
    // Whether an example meets its expectations is the examples suite's
    // check, which leaves out those still pending; here it must only run.
    ASSERT_NE(Ecsim(run).status, 2) << run[2];
    std::istringstream lines(trace.Read());
    std::string line;
    while (std::getline(lines, line)) {
      const auto event = nlohmann::json::parse(line);
      const EventShape *shape = FindEventShape(event["ev"]);
      ASSERT_NE(shape, nullptr) << line;
      for (auto it = event.begin(); it != event.end(); ++it) {
        EXPECT_TRUE(it.key() == "t" || it.key() == "ev" || shape->Field(it.key()) != nullptr)
            << it.key() << " in " << line;
      }
    }
  }
}

TEST(Documentation, TheCommandTableNamesEveryCommand) {
  const std::string reference = Reference();
  for (const EcCommandInfo &command : EcCommandTable()) {
    const std::string row = Row(reference, "### The commands", Hex(command.code, 4));
    EXPECT_NE(row.find(std::string("| `") + command.name + "` |"), std::string::npos)
        << Hex(command.code, 4) << ": " << row;
  }
}

} // namespace
} // namespace vb
