// SPDX-License-Identifier: BSD-2-Clause-Patent
// Taking and giving back a hardware mutex: the mutex block model for what a
// correct block does, a scripted register for a block that answers late or
// never lets go.
#include "TraceQueries.h"

#include "Board/Board.h"
#include "Core/Device.h"
#include "Core/Hex.h"
#include "Devices/HwMutexBlock.h"

#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/HwMutexLib.h>

#include <gtest/gtest.h>

#include <functional>

namespace vb {
namespace {

// 0x2A is the ID every expected line prints as "mutex ID 0x2A". kOwner is the owner value passed
// to the library, and kOther stands for a different holder.
constexpr uint8_t kMutex = 0x2A;
constexpr uint8_t kOwner = 0x5A;
constexpr uint8_t kOther = 0x33;

// One mutex register whose read-back is scripted by the number of writes,
// mapped over the board's mutex block.
class ScriptedMutex : public MmioDevice {
public:
  std::string Name() const override { return "scripted-mutex"; }
  // Only the register at 0x900 + 4 x 0x2A = 0x9A8 answers with the script; every other offset
  // reads 0. The script gets the writes made so far, so a case can make the lock appear only from
  // a given attempt on.
  uint32_t Read(uint64_t offset, unsigned) override {
    return offset == 0x900 + 4 * kMutex ? readBack(writes) : 0;
  }
  // Any write, whatever its offset or value, counts as one attempt.
  void Write(uint64_t, unsigned, uint32_t) override { writes++; }

  std::function<uint8_t(unsigned writes)> readBack;
  unsigned writes = 0;
};

// A non-null scripted function chooses the scripted register over model. An empty line or
// guardedLine means no line is expected. writes is the attempt count the case must produce.
struct MutexCase {
  std::string name;
  bool unlock;                               // else lock
  std::function<void(Board &)> model;        // arranges the block model
  std::function<uint8_t(unsigned)> scripted; // or a scripted register
  EFI_STATUS status;
  std::string line;        // printed with the built mask
  std::string guardedLine; // printed once guarded prints are on
  unsigned writes;
};

BoardConfig MutexBoardConfig() {
  BoardConfig config;
  config.uart = UartConfig::Configured();
  return config;
}

// Puts back the linked library's module variable that a case changes.
class MutexSettings {
public:
  // Puts the mask back to 0x21, the built value the cases assume, so a 0x23 left by the guarded
  // run does not reach later tests.
  ~MutexSettings() { PatchPcdSet8(PcdDebugPropertyMask, 0x21); }
};

// Keeping the settings as a fixture member runs the restore at the end of every case, including
// one that stops at a failed assertion.
class HwMutexTest : public testing::TestWithParam<MutexCase> {
  MutexSettings settings_;
};

TEST_P(HwMutexTest, PathsAndMessages) {
  const MutexCase &c = GetParam();
  // Each case runs twice, each time on a fresh board: once with mask 0x21, then with 0x23. The
  // guarded run expects line followed by guardedLine.
  for (bool guarded : {false, true}) {
    SCOPED_TRACE(guarded ? "guarded prints on" : "built mask");
    Board board(MutexBoardConfig());
    BindLinkedDriver(board);
    ScriptedMutex scripted;
    if (c.scripted) {
      scripted.readBack = c.scripted;
      // With the scripted device mapped over the mutex block, the library's accesses there reach
      // ScriptedMutex, which is what its write count below relies on.
      board.machine().Map(kHwMutexBase, kHwMutexSize, &scripted);
    } else {
      c.model(board);
    }
    PatchPcdSet8(PcdDebugPropertyMask, guarded ? 0x23 : 0x21);
    // Events recorded before the call are skipped, so only what the lock or unlock printed and did
    // is compared.
    const size_t mark = board.trace().Events().size();

    const EFI_STATUS status =
        c.unlock ? HwMutexUnlock(kMutex, kOwner) : HwMutexLock(kMutex, kOwner);

    EXPECT_EQ(status, c.status);
    std::vector<std::string> expected;
    // Empty entries are dropped and each kept line gets the console's "\r\n". For example,
    // LockFree expects nothing under 0x21 and one "locked by AP" line under 0x23.
    for (const std::string &line : {c.line, guarded ? c.guardedLine : std::string()}) {
      if (!line.empty()) {
        expected.push_back(line + "\r\n");
      }
    }
    EXPECT_EQ(ConsoleLines(board, mark), expected);
    if (c.scripted) {
      EXPECT_EQ(scripted.writes, c.writes);
    } else {
      // With the model, attempts are the "mutex" events whose op is "w", and every event must name
      // mutex 0x2A.
      size_t writes = 0;
      for (const auto &event : EventsSince(board, "mutex", mark)) {
        EXPECT_EQ(event["id"], kMutex);
        writes += event["op"] == "w" ? 1 : 0;
      }
      EXPECT_EQ(writes, c.writes);
    }
  }
}

const auto kFree = [](Board &) {};
// Both make the block show the mutex already held before the call: kOurs by our own owner value,
// kTheirs by another.
const auto kOurs = [](Board &b) { b.hwMutex().TakeByOtherDomain(kMutex, kOwner, std::nullopt); };
const auto kTheirs = [](Board &b) { b.hwMutex().TakeByOtherDomain(kMutex, kOther, std::nullopt); };

// LockTakenOnLastAttempt reads kOther for writes 0 to 999 and kOwner from the 1000th, so the lock
// succeeds with exactly 1000 writes. LockNeverTaken and UnlockNeverLetsGo also stop at 1000
// writes, with EFI_TIMEOUT. The zero-write cases settle from a read alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, HwMutexTest,
    testing::Values(MutexCase{"LockFree", false, kFree, nullptr, EFI_SUCCESS, "",
                              "HwMutexLock: mutex ID 0x2A locked by AP", 1},
                    MutexCase{"LockAlreadyOurs", false, kOurs, nullptr, EFI_SUCCESS,
                              "HwMutexLock: mutex ID 0x2A already locked by AP", "", 0},
                    MutexCase{"LockTakenOnLastAttempt", false, nullptr,
                              [](unsigned writes) { return writes >= 1000 ? kOwner : kOther; },
                              EFI_SUCCESS, "", "HwMutexLock: mutex ID 0x2A locked by AP", 1000},
                    MutexCase{"LockNeverTaken", false, kTheirs, nullptr, EFI_TIMEOUT,
                              "HwMutexLock: mutex ID 0x2A fail to be locked by AP", "", 1000},
                    MutexCase{"UnlockHeld", true, kOurs, nullptr, EFI_SUCCESS, "",
                              "HwMutexUnlock: mutex ID 0x2A unlocked by AP", 1},
                    MutexCase{"UnlockAlreadyFree", true, kFree, nullptr, EFI_SUCCESS,
                              "HwMutexUnlock: mutex ID 0x2A already unlocked", "", 0},
                    MutexCase{"UnlockHeldByOtherDomain", true, kTheirs, nullptr, EFI_UNSUPPORTED,
                              "HwMutexUnlock: mutex ID 0x2A already locked by other domain than AP",
                              "", 0},
                    MutexCase{"UnlockNeverLetsGo", true, nullptr, [](unsigned) { return kOwner; },
                              EFI_TIMEOUT, "HwMutexUnlock: mutex ID 0x2A fail to be unlocked by AP",
                              "", 1000}),
    [](const auto &info) { return info.param.name; });

// The attempts are paced by the 100 us read-back, about 0.1 s in all.
TEST(HwMutexPacing, AttemptsAreOneHundredMicrosecondsApart) {
  // The mutex stays held by kOther, so all 1000 attempts fail and their write timestamps can be
  // compared.
  Board board(MutexBoardConfig());
  BindLinkedDriver(board);
  board.hwMutex().TakeByOtherDomain(kMutex, kOther, std::nullopt);
  const size_t mark = board.trace().Events().size();
  EXPECT_EQ(HwMutexLock(kMutex, kOwner), EFI_TIMEOUT);
  std::vector<uint64_t> writes;
  for (const auto &event : EventsSince(board, "mutex", mark)) {
    if (event["op"] == "w") {
      writes.push_back(event["t"]);
    }
  }
  ASSERT_EQ(writes.size(), 1000u);
  for (size_t i = 1; i < writes.size(); i++) {
    // The gap between writes must be at least the 100 us wait, and under 102 us in all.
    EXPECT_GE(writes[i] - writes[i - 1], 100 * kMicrosecond);
    EXPECT_LT(writes[i] - writes[i - 1], 102 * kMicrosecond);
  }
}

} // namespace
} // namespace vb
