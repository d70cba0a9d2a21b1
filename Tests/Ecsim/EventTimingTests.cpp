// SPDX-License-Identifier: BSD-2-Clause-Patent
// Events carry the time they happened on the wire and come in time order,
// within the step that caused them: each `i2c` event at the very instant of
// its stop as the waveform draws it (SDA rising with SCL high), before the
// result of its command.
#include "Core/Clock.h"
#include "EcsimProgram.h"
#include "Waveform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vb {
namespace {

using Json = nlohmann::json;

std::vector<Json> TraceEvents(const std::string &text) {
  std::vector<Json> events;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    events.push_back(Json::parse(line));
  }
  return events;
}

// The command code in the request frame an `i2c` event wrote (DA 03 CS CC CC
// ...); "" when the EC refused the frame before its command.
std::string FrameCommand(const Json &i2c) {
  const std::string bytes = i2c["ops"][0]["bytes"];
  return bytes.size() < 10 ? "" : "0x" + bytes.substr(6, 4);
}

TEST(EventTiming, BusTransactionsAtTheirStopInTheStepThatCausedThem) {
  ScratchFile scenario("timing.json", R"({"steps": [
      {"do": "boot"},
      {"do": "ec_command", "code": "0x3E01"},
      {"do": "ec_command", "code": "0x0092", "input": "0C01"},
      {"do": "expect", "event": "i2c", "times": 2},
      {"do": "exit_boot_services", "during": [
        {"do": "ec_command", "code": "0x0600"},
        {"do": "ec_command", "code": "0x3E10", "block": {"address": "0x00020100", "length": 40}},
        {"do": "expect", "event": "i2c", "times": 3,
         "note": "the last chunk's transaction is in the notification's window too"},
        {"do": "ec", "respond": [{"nack": "data"}]},
        {"do": "ec_command", "code": "0x3E01", "note": "refused: no 1 ms wait after the transfer"},
        {"do": "expect", "event": "i2c", "times": 1}
      ]}
  ]})");
  ScratchFile trace("trace.jsonl"), vcd("bus.vcd");
  const EcsimResult result =
      Ecsim({"run", "--quiet", scenario.path(), "--trace", trace.path(), "--vcd", vcd.path()});
  ASSERT_EQ(result.status, 0) << result.err;

  const std::vector<Json> events = TraceEvents(trace.Read());
  const std::vector<Nanos> stops = Waveform(vcd.Read()).Stops();
  std::vector<Json> transactions;
  uint64_t last = 0;
  for (const Json &event : events) {
    EXPECT_GE(event["t"].get<uint64_t>(), last) << "out of time order: " << event.dump();
    last = event["t"];
    if (event["ev"] == "i2c") {
      transactions.push_back(event);
    }
  }
  ASSERT_EQ(transactions.size(), 6u);
  ASSERT_EQ(stops.size(), transactions.size());
  for (size_t i = 0; i < stops.size(); i++) {
    EXPECT_EQ(transactions[i]["t"], stops[i]) << transactions[i].dump();
  }
  // A transaction comes before the result of the command it carried, failed
  // or not: the driver returns once the bus is idle.
  for (size_t i = 0; i < events.size(); i++) {
    if (events[i]["ev"] != "i2c") {
      continue;
    }
    auto next = std::find_if(events.begin() + static_cast<long>(i), events.end(),
                             [](const Json &event) { return event["ev"] == "command"; });
    ASSERT_NE(next, events.end()) << events[i].dump();
    const std::string code = FrameCommand(events[i]);
    if (!code.empty()) {
      EXPECT_EQ((*next)["code"], code) << events[i].dump();
    }
  }
}

// Every example, to the nanosecond: each transaction ends in the trace at the
// instant the waveform shows its stop (or, for one another master won, its
// last bit), and the waveform shows no stop the trace does not account for.
TEST(EventTiming, EveryExampleTraceAndWaveformAgree) {
  for (const auto &entry :
       std::filesystem::directory_iterator(std::string(EC_SOURCE_DIR) + "/examples")) {
    const std::string example = entry.path().string();
    SCOPED_TRACE(example);
    ScratchFile trace("trace.jsonl"), vcd("bus.vcd");
    ASSERT_EQ(
        Ecsim({"run", "--quiet", example, "--trace", trace.path(), "--vcd", vcd.path()}).status, 0);
    const Waveform wire(vcd.Read());
    const std::vector<Nanos> stops = wire.Stops();
    const std::vector<Nanos> falls = wire.SclFalls();
    size_t stopsAccounted = 0;
    for (const Json &event : TraceEvents(trace.Read())) {
      if (event["ev"] != "i2c" || event.value("controller", 0) != 6) {
        continue;
      }
      const Nanos t = event["t"];
      // A lost arbitration's winner sends a stop of its own, later.
      stopsAccounted++;
      const std::vector<Nanos> &marks = event["stop"] == true ? stops : falls;
      EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), t)) << event.dump();
    }
    EXPECT_EQ(stops.size(), stopsAccounted);
  }
}

} // namespace
} // namespace vb
