// SPDX-License-Identifier: BSD-2-Clause-Patent
// The trace keeps events compact until they are read: what a listener or
// Events() reads must be, byte for byte, the JSON each field stands for, in
// emission order, however the reading and the writing interleave.
#include "Core/Machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vb {
namespace {

// Turns each event into its one-line JSON with Trace::Line, keeping order, so a whole trace can be
// compared as a list of strings.
std::vector<std::string> Lines(const std::vector<Event> &events) {
  std::vector<std::string> lines;
  for (const Event &event : events) {
    lines.push_back(Trace::Line(event));
  }
  return lines;
}

// One event holds every kind of value. The expected line shows that Hex with a width pads to it
// ("0x0160"), that Hex without one uses just enough digits, that HexBytes gives bare uppercase
// pairs and "" for no bytes, and that a nested Event reads back as an object.
TEST(TraceTest, EveryKindOfValueReadsBackAsItsJson) {
  Machine machine;
  Trace &trace = machine.trace();
  const std::vector<uint8_t> bytes{0xDA, 0x03, 0x0F};
  trace.Emit("values", {{"null", nullptr},
                        {"no", false},
                        {"yes", true},
                        {"unsigned", UINT64_MAX},
                        {"signed", -5},
                        {"text", "a\"b\r\n"},
                        {"hex", Trace::Value::Hex(0x160, 4)},
                        {"wide_hex", Trace::Value::Hex(0x123456789)},
                        {"bytes", Trace::Value::HexBytes(bytes)},
                        {"no_bytes", Trace::Value::HexBytes(nullptr, 0)},
                        {"json", Event{{"gpio", {{"0x0C", 1}}}}}});
  // Delay(2) moves the clock to 2000 ns, so every later event carries "t":2000 while the first
  // keeps 0.
  machine.Delay(2);
  // A Writer builds one event field by field. Lists and objects close in the order they were
  // opened, and nothing is recorded until Emit.
  Trace::Writer i2c = trace.Write("i2c");
  i2c.Add("addr", Trace::Value::Hex(0x76, 2)).BeginList("ops");
  i2c.BeginObject().Add("dir", "w").Add("bytes", Trace::Value::HexBytes(bytes)).EndObject();
  i2c.BeginObject().Add("dir", "r").Add("ack", false).EndObject();
  // An empty list reads back as [], and fields added after EndList go back to the top level.
  i2c.EndList().BeginList("empty").EndList().Add("stop", true).Emit();
  trace.Emit("tpl", Event{{"op", "raise"}, {"from", 4}});
  // An event with only a kind reads back with just "t" and "ev".
  trace.Emit("ebs");

  EXPECT_EQ(Lines(trace.Events()),
            (std::vector<std::string>{
                R"({"t":0,"ev":"values","null":null,"no":false,"yes":true,)"
                R"("unsigned":18446744073709551615,"signed":-5,"text":"a\"b\r\n","hex":"0x0160",)"
                R"("wide_hex":"0x123456789","bytes":"DA030F","no_bytes":"",)"
                R"("json":{"gpio":{"0x0C":1}}})",
                R"({"t":2000,"ev":"i2c","addr":"0x76","ops":[{"dir":"w","bytes":"DA030F"},)"
                R"({"dir":"r","ack":false}],"empty":[],"stop":true})",
                R"({"t":2000,"ev":"tpl","op":"raise","from":4})", R"({"t":2000,"ev":"ebs"})"}));
  EXPECT_EQ(trace.Count("i2c"), 1u);
}

TEST(TraceTest, ReadingAndListeningKeepEmissionOrderAndTheValuesAsWritten) {
  Machine machine;
  Trace &trace = machine.trace();
  std::string text = "first";
  trace.Emit("console", {{"text", text}});
  text = "changed"; // the event holds what it was given
  ASSERT_EQ(trace.Events().size(), 1u);
  trace.Emit("console", {{"text", "second"}});

  std::vector<std::string> heard;
  // A listener hears only events emitted after it is registered, so "first" and "second" never
  // reach it.
  trace.Listen([&heard](const Event &event) { heard.push_back(Trace::Line(event)); });
  trace.Emit("console", {{"text", "third"}});
  EXPECT_EQ(heard, std::vector<std::string>{R"({"t":0,"ev":"console","text":"third"})"});

  trace.Retain(false); // heard, not kept
  trace.Emit("console", {{"text", "fourth"}});
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(Lines(trace.Events()), (std::vector<std::string>{
                                       R"({"t":0,"ev":"console","text":"first"})",
                                       R"({"t":0,"ev":"console","text":"second"})",
                                       R"({"t":0,"ev":"console","text":"third"})",
                                   }));
  // Count includes the unretained "fourth": four were emitted, but Events() keeps only three.
  EXPECT_EQ(trace.Count("console"), 4u);
}

// With retention off and no listener, neither a Writer-built event nor a plain one is kept, yet
// each is still counted by kind.
TEST(TraceTest, AnEventNobodyReadsIsCountedAndNotKept) {
  Machine machine;
  Trace &trace = machine.trace();
  trace.Retain(false);
  Trace::Writer event = trace.Write("i2c");
  event.Add("addr", Trace::Value::Hex(0x76, 2)).BeginList("ops").BeginObject().EndObject();
  event.EndList().Emit();
  trace.Emit("pool", {{"outstanding", 0}});
  EXPECT_TRUE(trace.Events().empty());
  EXPECT_EQ(trace.Count("i2c"), 1u);
  EXPECT_EQ(trace.Count("pool"), 1u);
}

} // namespace
} // namespace vb
