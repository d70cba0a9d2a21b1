// SPDX-License-Identifier: BSD-2-Clause-Patent
// EC bus set-up as a boot shows it: the clock and reset calls, the seven
// recorded accesses and the flag, and what changes when the flag is already
// set or a platform protocol is missing.
#include "TraceQueries.h"

#include "Board/Board.h"
#include "Core/Hex.h"
#include "Devices/I2cController.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

// Base of the register window the set-up programs; every expected address below is an offset from
// it, and the window ends kI2cStride bytes further on.
constexpr uint64_t kBase = 0x04070000;

// Trace fields hold either a hex string or a plain integer; strings are parsed in base 16, so
// "0x103" and "103" both give 259.
uint64_t Number(const Event &value) {
  return value.is_string() ? std::stoull(value.get<std::string>(), nullptr, 16)
                           : value.get<uint64_t>();
}

// A recorded access as (form, address, value or OR, count or AND).
struct Record {
  std::string form;
  uint64_t addr;
  uint64_t first;
  uint64_t second;
  bool operator==(const Record &) const = default;
};

void PrintTo(const Record &r, std::ostream *os) {
  *os << r.form << " " << Hex(r.addr) << " " << Hex(r.first) << " " << Hex(r.second);
}

// Converts each "record" event in trace order; any form other than "write" is read as a
// read-modify-write with OR and AND fields.
std::vector<Record> Records(Board &board) {
  std::vector<Record> records;
  for (const auto &event : board.trace().OfKind("record")) {
    if (event["form"] == "write") {
      records.push_back(
          {"write", Number(event["addr"]), Number(event["value"]), Number(event["count"])});
    } else {
      records.push_back({"rmw", Number(event["addr"]), Number(event["or"]), Number(event["and"])});
    }
  }
  return records;
}

// Order matters: the missing-protocol cases compare a tail slice of this list, so entries must
// stay in the order the set-up makes them.
const std::vector<Record> kSevenRecords = {
    {"rmw", kBase + 0x00, 0xBC0E, 0xFFFF00FF},
    {"write", kBase + 0x1C, 0xFF, 1},
    {"write", kBase + 0x28, 0x2FF, 1},
    {"rmw", kBase + 0x00, 0x40, 0xFFFFFFEF},
    {"write", kBase + 0x14, 0, 1},
    {"rmw", kBase + 0x10, 0, 0xFFFFFFFF},
    {"rmw", kBase + 0x04, 0, 0xFFFFFFFF},
};

// The register addresses the seven accesses write, in order.
std::vector<uint64_t> SetUpWrites(Board &board) {
  std::vector<uint64_t> addresses;
  // Counts the window's register writes whether or not they were recorded, so this list stays the
  // same when the recording protocol is missing.
  for (const auto &access : MmioAccesses(board)) {
    if (access.op == 'w' && access.addr >= kBase && access.addr < kBase + kI2cStride) {
      addresses.push_back(access.addr);
    }
  }
  return addresses;
}

// Matches kSevenRecords address for address; kBase appears twice because two read-modify-writes
// hit offset 0.
const std::vector<uint64_t> kSevenAddresses = {kBase,        kBase + 0x1C, kBase + 0x28, kBase,
                                               kBase + 0x14, kBase + 0x10, kBase + 0x04};

// Where the first and last events of a kind stand in the trace, for order checks.
size_t FirstIndex(Board &board, const std::string &kind) {
  const auto &events = board.trace().Events();
  for (size_t i = 0; i < events.size(); i++) {
    if (events[i]["ev"] == kind) {
      return i;
    }
  }
  // SIZE_MAX when the kind never occurs: a missing later kind lets an order check pass, and a
  // missing earlier kind makes it fail.
  return SIZE_MAX;
}

size_t LastIndex(Board &board, const std::string &kind) {
  const auto &events = board.trace().Events();
  // The post-decrement test stops at 0 without underflow, and an empty trace skips the body
  // entirely.
  for (size_t i = events.size(); i-- > 0;) {
    if (events[i]["ev"] == kind) {
      return i;
    }
  }
  return SIZE_MAX;
}

std::vector<Event> PcdSets(Board &board) {
  std::vector<Event> sets;
  for (const auto &event : board.trace().OfKind("pcd")) {
    if (event["op"] == "set") {
      sets.push_back(event);
    }
  }
  return sets;
}

struct Booted {
  // Boots in the constructor, so each test reads the trace of a finished boot.
  explicit Booted(BoardConfig config) : board(config, BoardOptions{"", true, ""}) { board.Boot(); }
  Board board;
};

TEST(EcBusSetup, FirstSetUpPreparesProgramsClearsAndSetsTheFlag) {
  Booted booted{BoardConfig{}};
  Board &board = booted.board;

  auto clock = board.trace().OfKind("clock");
  auto reset = board.trace().OfKind("reset");
  ASSERT_EQ(clock.size(), 1u);
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(Number(clock[0]["n"]), 0x103u);
  EXPECT_EQ(Number(reset[0]["n"]), 0x218u);
  EXPECT_EQ(Records(board), kSevenRecords);
  EXPECT_EQ(SetUpWrites(board), kSevenAddresses);
  auto sets = PcdSets(board);
  ASSERT_EQ(sets.size(), 1u);
  // The flag is recorded as a single PCD set with token 0x160 and value true.
  EXPECT_EQ(Number(sets[0]["token"]), 0x160u);
  EXPECT_EQ(sets[0]["value"], true);

  // Clock comes before reset, reset before any record, and the flag is set only after the last
  // record.
  EXPECT_LT(FirstIndex(board, "clock"), FirstIndex(board, "reset"));
  EXPECT_LT(FirstIndex(board, "reset"), FirstIndex(board, "record"));
  EXPECT_LT(LastIndex(board, "record"), LastIndex(board, "pcd"));
  EXPECT_TRUE(ConsoleLines(board).empty());
}

TEST(EcBusSetup, FlagAlreadySetTouchesNothing) {
  BoardConfig config;
  config.pcdEcBusInitialized = true;
  Booted booted{config};
  Board &board = booted.board;

  EXPECT_TRUE(board.trace().OfKind("clock").empty());
  EXPECT_TRUE(board.trace().OfKind("reset").empty());
  EXPECT_TRUE(board.trace().OfKind("record").empty());
  EXPECT_TRUE(PcdSets(board).empty());
  EXPECT_TRUE(SetUpWrites(board).empty());
  // With the flag already set, no register access of any kind, reads included, falls in the
  // window.
  for (const auto &access : MmioAccesses(board)) {
    EXPECT_FALSE(access.addr >= kBase && access.addr < kBase + kI2cStride) << Hex(access.addr);
  }
}

struct MissingCase {
  std::string name;
  std::function<void(BoardConfig &)> arrange;
  bool clockAndReset;
  size_t records;
  // Expected console lines that start with "I2cEnvInit"; they apply only to the 0x23 run.
  std::vector<std::string> guardedLines; // with guarded prints on
};

class EcBusSetupMissing : public testing::TestWithParam<MissingCase> {};

// A missing protocol costs its own part only: the registers are programmed
// and the flag set all the same, and nothing is printed with the built mask.
TEST_P(EcBusSetupMissing, ProgramsAndSetsTheFlagAnyway) {
  const MissingCase &c = GetParam();
  // Each case boots twice, and only the 0x23 run expects guardedLines to appear.
  for (uint8_t mask : {0x21, 0x23}) {
    SCOPED_TRACE(mask);
    BoardConfig config;
    config.debugPropertyMask = mask;
    c.arrange(config);
    Booted booted{config};
    Board &board = booted.board;

    // A missing clock or reset protocol suppresses both calls, not just its own.
    EXPECT_EQ(board.trace().OfKind("clock").size(), c.clockAndReset ? 1u : 0u);
    EXPECT_EQ(board.trace().OfKind("reset").size(), c.clockAndReset ? 1u : 0u);
    auto records = Records(board);
    // The recorded accesses are a tail of the seven; for example, four records means entries 3 to
    // 6, starting with the second read-modify-write at kBase.
    EXPECT_EQ(records, std::vector<Record>(kSevenRecords.end() - c.records, kSevenRecords.end()));
    EXPECT_EQ(SetUpWrites(board), kSevenAddresses);
    EXPECT_EQ(PcdSets(board).size(), 1u);
    auto lines = ConsoleLines(board);
    std::vector<std::string> setupLines;
    for (const auto &line : lines) {
      // A prefix test: rfind anchored at position 0 matches only at the start of the line.
      if (line.rfind("I2cEnvInit", 0) == 0) {
        setupLines.push_back(line);
      }
    }
    EXPECT_EQ(setupLines, mask == 0x23 ? c.guardedLines : std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, EcBusSetupMissing,
    testing::Values(
        MissingCase{"Clock",
                    [](BoardConfig &c) { c.clockProtocol = false; },
                    false,
                    7,
                    {"I2cEnvInit: locate gClockProtocolGuid failed, status Not Found\r\n"}},
        MissingCase{"Reset",
                    [](BoardConfig &c) { c.resetProtocol = false; },
                    false,
                    7,
                    {"I2cEnvInit: locate gTeldraResetProtocolGuid failed, status Not Found\r\n"}},
        MissingCase{"Recording", [](BoardConfig &c) { c.mmioRecordProtocol = false; }, true, 0, {}},
        // Each unrecorded access looks again: records start with the next one.
        MissingCase{"RecordingAppearsAfterThree",
                    [](BoardConfig &c) { c.mmioRecordInstallAfter = 3; },
                    true,
                    4,
                    {}}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace vb
