// SPDX-License-Identifier: BSD-2-Clause-Patent
// A late processor at each of the driver's waits: the processor stalls at a
// point of a command while the bus, the EC and the other domains go on.
// Whatever the stall does, the driver reports it as its failure table says
// (the I2C engine's lines and the status they go with), returns, leaves the
// controller idle with HOLD clear and its FIFOs empty (the board's checks
// after each step, which fail the test with a fault), serves the next command,
// and never hands out data the EC did not send: a failed command's output
// stays as the caller left it, a successful one holds what a healthy exchange
// gives. The examples stall-*.json show the response read, the request write
// and the bus mutex step by step.
#include "Board/Board.h"
#include "Core/StatusText.h"
#include "HexBytes.h"
#include "Scenario/CallerRecords.h"
#include "TraceQueries.h"

#include <gtest/gtest.h>

#include <Uefi.h>

#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

constexpr uint8_t kBusMutex = 5;
constexpr uint8_t kOwner = 0x21;
constexpr uint8_t kOtherDomain = 0x42;
constexpr uint8_t kCallerFill = 0x5A;
// Access counts from kFromTheEnd on are counted back from the command's last
// register access, as a healthy command makes them.
constexpr uint64_t kFromTheEnd = uint64_t{1} << 62;
constexpr uint64_t AccessBeforeTheLast(uint64_t back) {
  return kFromTheEnd + back;
}
// The end of the final FIFO clear, right before the settling delay.
constexpr uint64_t kLastAccess = AccessBeforeTheLast(0);
// The read of CR that begins the hold's release after the response's last
// byte; the release's write, the look at ISR and the final FIFO clear (read,
// write, read) follow it.
constexpr uint64_t kHoldRelease = AccessBeforeTheLast(5);

using Trigger = ProcessorStall::Trigger;

struct StallCase {
  const char *name;
  uint32_t code;
  const char *input; // nullptr: the command takes none
  ProcessorStall stall;
  Status status;
  std::vector<std::string> lines; // what the command prints, in order
  // What else the command meets.
  std::optional<I2cFault> fault;
  // After ExitBootServices, the bus mutex held by another domain for this long.
  std::optional<Nanos> mutexHeldFor;
};

struct Outcome {
  CommandResult result;
  uint64_t accesses = 0;
};

class StallAtAWait : public ::testing::TestWithParam<StallCase> {
protected:
  // The command on a fresh board; `meanwhile` runs just before it.
  Outcome Run(Board &board, const std::function<void()> &meanwhile) {
    const StallCase &c = GetParam();
    std::optional<std::vector<uint8_t>> input;
    if (c.input != nullptr) {
      input = Bytes(c.input);
    }
    std::optional<std::vector<uint8_t>> output;
    if (OutputRecordSize(c.code) != 0) {
      output = std::vector<uint8_t>(OutputRecordSize(c.code), kCallerFill);
    }
    Outcome outcome;
    auto command = [&] {
      meanwhile();
      const uint64_t before = board.machine().activity().registerAccesses;
      outcome.result = board.EcCommand(c.code, input, output);
      outcome.accesses = board.machine().activity().registerAccesses - before;
      board.Settle();
      // Recovered: the next command goes through.
      next_ = board.EcCommand(0x3E01, std::nullopt, Bytes("0000"));
    };
    if (c.mutexHeldFor) {
      board.ExitBootServices(command);
    } else {
      command();
    }
    board.AfterStep();
    return outcome;
  }

  static BoardConfig Config() {
    BoardConfig config;
    if (GetParam().mutexHeldFor) {
      config.ecBusMutex = MutexConfig{kBusMutex, kOwner};
    }
    return config;
  }

  CommandResult next_;
};

TEST_P(StallAtAWait, ReportsRecoversAndReturnsOnlyWhatTheEcSent) {
  const StallCase &c = GetParam();
  Board healthyBoard(Config());
  ASSERT_EQ(healthyBoard.Boot(), EFI_SUCCESS);
  const Outcome healthy = Run(healthyBoard, [] {});
  ASSERT_EQ(healthy.result.status, EFI_SUCCESS);

  Board board(Config());
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  board.AfterStep();
  const size_t mark = board.trace().Events().size();
  ProcessorStall stall = c.stall;
  if (stall.trigger == Trigger::Access && stall.count >= kFromTheEnd) {
    stall.count = healthy.accesses - (stall.count - kFromTheEnd);
  }
  const Outcome outcome = Run(board, [&] {
    if (c.fault) {
      board.InjectI2cFault(*c.fault);
    }
    if (c.mutexHeldFor) {
      board.MutexTakenByOtherDomain(kBusMutex, kOtherDomain, c.mutexHeldFor);
    }
    board.StallNextCommand(stall);
  });

  ASSERT_FALSE(board.halted());
  EXPECT_EQ(EventsSince(board, "stall", mark).size(), 1u) << "the stall did not happen";
  EXPECT_EQ(StatusName(outcome.result.status), StatusName(c.status));
  std::vector<std::string> lines = ConsoleLines(board, mark);
  EXPECT_EQ(lines, c.lines);
  if (outcome.result.status == EFI_SUCCESS) {
    EXPECT_EQ(outcome.result.output, healthy.result.output);
  } else if (outcome.result.output) {
    EXPECT_EQ(*outcome.result.output,
              std::vector<uint8_t>(outcome.result.output->size(), kCallerFill));
  }
  EXPECT_EQ(StatusName(next_.status), "EFI_SUCCESS");
  EXPECT_EQ(next_.output, Bytes("3412"));
}

constexpr std::nullopt_t kNothingElse = std::nullopt;

const StallCase kWaits[] = {
    // The waits that count their polls (each 10 us apart) keep their count:
    // a stall makes them longer in time, and a bus or a mutex that is freed
    // meanwhile is taken.
    {"BusIdleWait",
     0x3E01,
     nullptr,
     {Trigger::Access, 3, 200 * kMillisecond},
     EFI_SUCCESS,
     {},
     I2cFault{I2cFault::Kind::BusBusy, 600'000},
     kNothingElse},
    {"MutexWait",
     0x3E01,
     nullptr,
     {Trigger::Access, 3, 100 * kMillisecond},
     EFI_SUCCESS,
     {},
     kNothingElse,
     150 * kMillisecond},
    // The write-completion wait, the request sent and the bus held past
    // TIME_OUT: every hold of the master times out, in a transmit too (the
    // model's choice), with COMP already set.
    {"WriteCompletionWait",
     0x3E01,
     nullptr,
     {Trigger::BusHeld, 1, 10 * kMillisecond},
     EFI_TIMEOUT,
     {"I2C[6] hardware time-out (ISR=0x00000009) during write!\r\n",
      "I2C[6] Failed to process I2C message, status Time out\r\n"},
     kNothingElse,
     kNothingElse},
    // The waits bounded by the counter look once more after a stall before
    // they time out: a stall longer than the bound is no time-out by itself.
    {"FifoClearWait",
     0x3E01,
     nullptr,
     {Trigger::Access, 8, 600 * kMillisecond},
     EFI_SUCCESS,
     {},
     kNothingElse,
     kNothingElse},
    {"ReceiveLoopShorterThanTheTimeOut",
     0x0600,
     nullptr,
     {Trigger::RxFifoFull, 1, 4 * kMillisecond},
     EFI_SUCCESS,
     {},
     kNothingElse,
     kNothingElse},
    // The bus held after the response's last byte, the processor late to
    // take it or to release the hold: the controller times out and starts its
    // invalid read, whatever bytes came in. The first stall ends before a
    // byte of that read is in; the second lets all 16 in, and the hold that
    // follows them.
    {"AfterTheLastByteOfTheResponse",
     0x3E01,
     nullptr,
     {Trigger::BusHeld, 2, 5200 * kMicrosecond},
     EFI_TIMEOUT,
     {"I2C[6] hardware time-out (ISR=0x00000009) during read!\r\n",
      "I2C[6] Failed to process I2C message, status Time out\r\n"},
     kNothingElse,
     kNothingElse},
    {"BeforeTheHoldReleaseAfterTheResponse",
     0x3E01,
     nullptr,
     {Trigger::Access, kHoldRelease, 10 * kMillisecond},
     EFI_TIMEOUT,
     {"I2C[6] hardware time-out (ISR=0x0000000B) during read!\r\n",
      "I2C[6] Failed to process I2C message, status Time out\r\n"},
     kNothingElse,
     kNothingElse},
    {"SettlingDelay",
     0x0600,
     nullptr,
     {Trigger::Access, kLastAccess, 50 * kMillisecond},
     EFI_SUCCESS,
     {},
     kNothingElse,
     kNothingElse},
};

INSTANTIATE_TEST_SUITE_P(EcStall, StallAtAWait, ::testing::ValuesIn(kWaits),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vb
