// SPDX-License-Identifier: BSD-2-Clause-Patent
// How `expect` steps match events: fields compared in their normal form, in
// trace order, with the closest events shown when one is not met.
#include "BoardFixture.h"
#include "Scenario/Expectations.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

// Builds an expect step from a kind, its fields and an optional count. The text is dumped from
// expect.fields after the move, because the fields parameter is left moved-from. An omitted count
// leaves times empty.
ExpectStep Expect(const std::string &kind, Event fields, std::optional<uint64_t> times = {}) {
  ExpectStep expect;
  expect.kind = kind;
  expect.fields = std::move(fields);
  expect.times = times;
  expect.text = expect.fields.dump();
  return expect;
}

class ExpectationsTest : public testing::Test {
protected:
  // Moves the machine clock 10 ahead before each event, so the events of one test are emitted at
  // increasing clock times.
  void Emit(const std::string &kind, const Event &fields) {
    machine_.AdvanceTo(machine_.clock().Now() + 10);
    trace_.Emit(kind, fields);
  }
  // The empty second argument leaves out pool state. failure_ receives the message that the
  // failing cases search.
  bool Check(const ExpectStep &expect) { return expectations_.Check(expect, {}, failure_); }

  // Declaration order matters here: trace_ binds to machine_'s trace and expectations_ is built
  // from trace_, so each member must come after the one it uses.
  Machine machine_;
  Trace &trace_ = machine_.trace();
  Expectations expectations_{trace_};
  std::string failure_;
};

TEST_F(ExpectationsTest, FieldsMatchAsJsonWithNestedValuesWhole) {
  // One I2C event whose ops list holds one nested object.
  Emit("i2c", {{"addr", "0x76"},
               {"ops", {{{"dir", "w"}, {"bytes", "DA03"}, {"ack", true}}}},
               {"stop", true}});
  Emit("end", {{"ec", {{"gpio", {{"12", 1}}}, {"regions", Event::object()}}}});
  // The expected nested object lists its members in a different order from the emitted one.
  EXPECT_TRUE(Check(Expect("i2c", {{"ops", {{{"ack", true}, {"bytes", "DA03"}, {"dir", "w"}}}}})))
      << "member order inside nested objects does not matter";
  EXPECT_TRUE(EventHasFields(trace_.Events()[1],
                             {{"ec", {{"regions", Event::object()}, {"gpio", {{"12", 1}}}}}}));
  // Leaving regions out of ec makes the nested object unequal, even though gpio matches.
  EXPECT_FALSE(EventHasFields(trace_.Events()[1], {{"ec", {{"gpio", {{"12", 1}}}}}}))
      << "a nested object is compared whole, not as a subset";
  // "0x076", "0x76" and 118 all read as the number 118, while "0x77" is 119 and fails.
  EXPECT_TRUE(EventHasFields(trace_.Events()[0], {{"addr", "0x076"}})) << "numbers as numbers";
  EXPECT_TRUE(EventHasFields(trace_.Events()[0], {{"addr", 118}}));
  EXPECT_FALSE(EventHasFields(trace_.Events()[0], {{"addr", "0x77"}}));
  // "da 03" and "DA03" read as the same two bytes.
  EXPECT_TRUE(EventHasFields(trace_.Events()[0],
                             {{"ops", {{{"ack", true}, {"bytes", "da 03"}, {"dir", "w"}}}}}))
      << "bytes in either case, with spaces";
  // A field the event lacks fails even when the expected value is null.
  EXPECT_FALSE(EventHasFields(trace_.Events()[0], {{"missing", nullptr}}));
}

TEST_F(ExpectationsTest, ConsecutiveExpectsShareTheEventsSinceThePreviousExpect) {
  // Both events come before any step boundary, so the next two expects both see them.
  Emit("record", {{"addr", "0x04060000"}});
  Emit("pcd", {{"op", "set"}});
  // In any order within one run of expects.
  EXPECT_TRUE(Check(Expect("pcd", {{"op", "set"}})));
  EXPECT_TRUE(Check(Expect("record", {{"addr", "0x04060000"}})));
  // Marks a step boundary: expects after it see only the events emitted after it.
  expectations_.StepRan();
  Emit("record", {{"addr", "0x04060004"}});
  // After another step, only what that step caused.
  EXPECT_TRUE(Check(Expect("record", {{"addr", "0x04060004"}})));
  // The pcd event was emitted before the boundary, so it no longer counts, and the message reports
  // the one event it passed over.
  EXPECT_FALSE(Check(Expect("pcd", {{"op", "set"}})));
  EXPECT_NE(failure_.find("1 matching event(s) came before the previous expect"), std::string::npos)
      << failure_;
}

TEST_F(ExpectationsTest, TimesCountsMatchingEventsIncludingNone) {
  Emit("clock", {{"n", "0x103"}});
  Emit("command", {{"code", "0x0092"}, {"status", "EFI_TIMEOUT"}});
  // A count of 0 passes when no event of that kind was emitted.
  EXPECT_TRUE(Check(Expect("reset", Event::object(), 0)));
  // Only one clock event exists, so asking for 2 fails, and the message gives both counts.
  EXPECT_FALSE(Check(Expect("clock", Event::object(), 2)));
  EXPECT_NE(failure_.find("expected 2 matching events, found 1"), std::string::npos);
  EXPECT_TRUE(Check(Expect("clock", Event::object(), 1)));
  // times counts only the events whose fields also match.
  EXPECT_TRUE(Check(Expect("command", {{"status", "EFI_TIMEOUT"}}, 1)));
}

TEST_F(ExpectationsTest, FailureShowsTheClosestEventsAndWhatDiffers) {
  Emit("command", {{"code", "0x3E02"}, {"status", "EFI_DEVICE_ERROR"}});
  Emit("command", {{"code", "0x3E01"}, {"status", "EFI_DEVICE_ERROR"}});
  // The second event matches code and differs in status; the first differs in both.
  EXPECT_FALSE(Check(Expect("command", {{"code", "0x3E01"}, {"status", "EFI_SUCCESS"}})));
  // The events appear in the message as compact JSON, so their position in failure_ gives their
  // rank.
  const size_t best = failure_.find("\"code\":\"0x3E01\"");
  const size_t worse = failure_.find("\"code\":\"0x3E02\"");
  ASSERT_NE(best, std::string::npos) << failure_;
  ASSERT_NE(worse, std::string::npos) << failure_;
  EXPECT_LT(best, worse) << "the event with more matching fields comes first";
  EXPECT_NE(failure_.find("(differs: status)"), std::string::npos) << failure_;
}

TEST_F(ExpectationsTest, EveryFaultNeedsAnExpect) {
  AllowFaults();
  Emit("fault", {{"what", "FreePool of a buffer freed before"}});
  Emit("fault", {{"what", "AllocatePool after ExitBootServices"}});
  // Both faults stay unexpected until an expect matches them.
  EXPECT_EQ(expectations_.UnexpectedFaults().size(), 2u);
  // Matching one fault takes it off the list and leaves the other.
  EXPECT_TRUE(Check(Expect("fault", {{"what", "FreePool of a buffer freed before"}})));
  ASSERT_EQ(expectations_.UnexpectedFaults().size(), 1u);
  EXPECT_NE(expectations_.UnexpectedFaults()[0].find("after ExitBootServices"), std::string::npos);
}

TEST_F(ExpectationsTest, PoolOutstandingComparesTheBalance) {
  ExpectStep expect;
  // Only the pool balance is set, so no event kind or field is checked.
  expect.poolOutstanding = 0;
  // The first member of the second argument is the number of pool buffers outstanding.
  EXPECT_TRUE(expectations_.Check(expect, {0, {}}, failure_));
  EXPECT_FALSE(expectations_.Check(expect, {2, {}}, failure_));
  EXPECT_NE(failure_.find("expected 0 pool buffers outstanding, found 2"), std::string::npos);
}

} // namespace
} // namespace vb
