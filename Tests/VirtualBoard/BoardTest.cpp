// SPDX-License-Identifier: BSD-2-Clause-Patent
// The assembled board with the driver image: boot, determinism, fresh
// images, the console's set-up as the bus shows it, and halts.
#include "BoardFixture.h"
#include "Core/Hex.h"
#include "Devices/Pl011.h"
#include "Firmware/FirmwareCore.h"
#include "Image/DriverImage.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/IoLib.h>
#include <Protocol/EcPlatform.h>

#include <gtest/gtest.h>

namespace vb {
namespace {

using BoardTest = BoardFixture;

// The (register, value) of every write to the UART before the first data byte.
std::vector<std::pair<std::string, std::string>> UartSetUpWrites(const Trace &trace) {
  // Walks the mmio events in trace order and keeps the trace's text forms of address and value.
  // Writes outside the PL011 window and all reads are skipped. The walk stops at the first write
  // to the base address, which is the data register and so the first byte sent.
  std::vector<std::pair<std::string, std::string>> writes;
  for (const auto &event : trace.OfKind("mmio")) {
    // Addresses are hex text in the trace, for example "0x040E0030".
    uint64_t address = std::stoull(event["addr"].get<std::string>(), nullptr, 16);
    if (event["op"] != "w" || address < kPl011Base || address >= kPl011Base + kPl011Size) {
      continue;
    }
    if (address == kPl011Base) {
      break;
    }
    writes.emplace_back(event["addr"], event["value"]);
  }
  return writes;
}

// The failure message indexes Faults()[0]; gtest evaluates it only when the check fails, that is,
// when the list is not empty.
TEST_F(BoardTest, BootCallsTheEntryAndLeavesTheBoardClean) {
  Boot();
  auto boots = Events("boot");
  ASSERT_EQ(boots.size(), 1u);
  Status status = 0;
  EXPECT_TRUE(ParseStatusName(boots[0]["status"], status)) << boots[0];
  EXPECT_FALSE(board().halted());
  EXPECT_EQ(Events("pool").size(), 1u);
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

TEST_F(BoardTest, TheSameBoardAndStepsGiveTheSameTrace) {
  // Each run builds its own board from scratch, so the two traces can only differ through
  // nondeterminism in the board itself.
  auto run = [] {
    BoardConfig config;
    config.uart = UartConfig{};
    Board board(config, BoardOptions{"", true, ""});
    board.Boot();
    board.AfterStep();
    // Command 0x3FFF with no input and a 32-byte zeroed output buffer.
    board.EcCommand(0x3FFF, std::nullopt, std::vector<uint8_t>(32));
    board.AfterStep();
    board.ExitBootServices();
    board.AfterStep();
    board.End();
    return TraceLines(board.trace());
  };
  std::string first = run();
  // Without register accesses in the trace, the equality below would compare traces that say
  // little.
  EXPECT_NE(first.find("\"ev\":\"mmio\""), std::string::npos);
  EXPECT_EQ(first, run());
}

// Both kinds of image: the host build and the shipped image under emulation.
const std::vector<std::string> &ImageKinds() {
  // A function-local static so the returned reference stays valid for every caller. Its first
  // element is the host build, its second the shipped image.
  static const std::vector<std::string> paths = {DriverImage::DefaultPath(), EC_SHIPPED_IMAGE};
  return paths;
}

TEST_F(BoardTest, EveryLoadGetsItsOwnModuleVariables) {
  for (const std::string &path : ImageKinds()) {
    SCOPED_TRACE(path);
    Machine machine;
    ImageSettings patched;
    patched.ecBusMutexId = 7;
    patched.ecBusMutexOwner = 0x21;
    patched.debugPropertyMask = 0x2F;
    // Both copies are loaded into the same machine. Only the first is patched, so each copy must
    // hold its own PCD storage.
    auto first = DriverImage::Load(path, machine, patched);
    auto second = DriverImage::Load(path, machine, ImageSettings{});
    auto *firstId = static_cast<uint8_t *>(first->Variable("_gPcd_BinaryPatch_PcdEcBusMutexId"));
    auto *secondId = static_cast<uint8_t *>(second->Variable("_gPcd_BinaryPatch_PcdEcBusMutexId"));
    ASSERT_NE(firstId, nullptr);
    ASSERT_NE(secondId, firstId);
    EXPECT_EQ(*firstId, 7);
    EXPECT_EQ(*secondId, 0xFF); // as built, untouched by the first copy
    EXPECT_EQ(*static_cast<uint8_t *>(first->Variable("_gPcd_BinaryPatch_PcdEcBusMutexOwner")),
              0x21);
    EXPECT_EQ(*static_cast<uint8_t *>(first->Variable("_gPcd_BinaryPatch_PcdDebugPropertyMask")),
              0x2F);
  }
}

TEST_F(BoardTest, AResetImageBootsAsAFreshLoadDoes) {
  // A null image makes the board load a fresh copy from the path. A non-null image is reused as it
  // stands.
  auto run = [](DriverImage *image, const std::string &path) {
    BoardOptions reused;
    reused.image = image;
    reused.imagePath = path;
    reused.mmioTrace = true;
    Board board(BoardConfig{}, reused);
    board.Boot();
    board.AfterStep();
    board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2));
    board.AfterStep();
    return TraceLines(board.trace());
  };
  for (const std::string &path : ImageKinds()) {
    SCOPED_TRACE(path);
    Machine machine;
    auto image = DriverImage::Load(path, machine, ImageSettings{});
    // Taken before the image is dirtied, so it is the reference for a clean load.
    const std::string fresh = run(nullptr, path);
    {
      // Leaves the image's variables changed: a patched mutex, the bus and
      // pool switched over by ExitBootServices.
      BoardConfig patched;
      patched.ecBusMutex = MutexConfig{5, 0x21};
      BoardOptions used;
      used.image = image.get();
      // This board is destroyed at the end of the block, before the reused image boots again.
      Board board(patched, used);
      board.Boot();
      board.ExitBootServices();
      board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2));
    }
    EXPECT_EQ(run(image.get(), path), fresh);
  }
}

// The board refuses to call into an unloaded image of either kind: neither
// its protocol's function nor its notifications run.
TEST_F(BoardTest, NothingRunsInAnUnloadedImageOfEitherKind) {
  // Faults are the subject of this test, so the fixture must not fail on them.
  AllowFaults();
  std::vector<std::vector<std::string>> faultsOfKind;
  for (const std::string &path : ImageKinds()) {
    SCOPED_TRACE(path);
    BoardOptions options;
    options.imagePath = path;
    Board board(BoardConfig{}, options);
    ASSERT_EQ(board.Boot(), EFI_SUCCESS);
    board.firmware().UnloadImage(board.firmware().ImageHandle());
    // Only events after the unload are examined, so the boot's own bus traffic does not count.
    const size_t from = board.trace().Events().size();
    EXPECT_EQ(board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_ABORTED);
    board.ExitBootServices();
    std::vector<std::string> faults;
    for (size_t i = from; i < board.trace().Events().size(); i++) {
      const Event &event = board.trace().Events()[i];
      EXPECT_NE(event["ev"], "i2c");
      if (event["ev"] == "fault") {
        faults.push_back(event["what"].get<std::string>());
        // rfind with position 0 tests that the fault text starts with the prefix.
        EXPECT_EQ(faults.back().rfind("call into an unloaded image: ", 0), 0u) << faults.back();
      }
    }
    ASSERT_GE(faults.size(), 2u) << "the command and the notifications";
    EXPECT_NE(faults[0].find("EcCommand"), std::string::npos);
    faultsOfKind.push_back(faults);
  }
  // Both image kinds must report the same faults in the same order.
  EXPECT_EQ(faultsOfKind[0], faultsOfKind[1]);
}

TEST_F(BoardTest, AnImageThatCannotBeLoadedIsAClearError) {
  Machine machine;
  try {
    // Load must throw a std::runtime_error whose text names the missing path; a return is a
    // failure.
    DriverImage::Load("/nonexistent/EcPlatformDxe.so", machine, ImageSettings{});
    FAIL() << "loaded";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/EcPlatformDxe.so"), std::string::npos);
  }
}

TEST_F(BoardTest, AUartAtPowerOnIsProgrammedInOrder) {
  config.uart = UartConfig{};
  options.mmioTrace = true;
  Boot();
  using W = std::pair<std::string, std::string>;
  // The control register at offset 0x30 is written first and last. The four writes in between go
  // to offsets 0x24, 0x28, 0x2C and 0x04, in that order.
  EXPECT_EQ(UartSetUpWrites(board().trace()), (std::vector<W>{{"0x040E0030", "0x00000000"},
                                                              {"0x040E0024", "0x00000036"},
                                                              {"0x040E0028", "0x00000010"},
                                                              {"0x040E002C", "0x00000070"},
                                                              {"0x040E0004", "0x00000000"},
                                                              {"0x040E0030", "0x00000301"}}));
  EXPECT_EQ(board().uart().Cr(), 0x301u);
  // The UART model files no report about the set-up.
  for (const auto &report : Events("model")) {
    EXPECT_NE(report["device"], "pl011") << report.dump();
  }
}

TEST_F(BoardTest, AUartAlreadySetUpGetsNoWrite) {
  // A UART that is already configured needs no programming, so not one set-up write may appear.
  config.uart = UartConfig::Configured();
  options.mmioTrace = true;
  Boot();
  EXPECT_TRUE(UartSetUpWrites(board().trace()).empty());
}

TEST_F(BoardTest, ADeadLoopHaltsTheBoardForGood) {
  Boot();
  board().ExitBootServices([&] {
    // Another driver asserts in its notification (the linked debug library).
    BindLinkedDriver(board());
    // The mask is patched in the linked copy's PCD before DebugAssert reads it.
    PatchPcdSet8(PcdDebugPropertyMask, 0x21);
    DebugAssert("Other.c", 12, "Ready");
    ADD_FAILURE() << "the assertion returned";
  });
  EXPECT_TRUE(board().halted());
  auto halted = Events("halted");
  ASSERT_EQ(halted.size(), 1u);
  EXPECT_EQ(halted[0]["reason"], "dead loop");
  // The UART finished sending the line after the processor stopped.
  EXPECT_NE(Console().find("ASSERT [EcPlatformDxe] Other.c(12): Ready\r\n"), std::string::npos);

  // After the halt, each entry point returns EFI_ABORTED and adds nothing to the trace; the
  // unchanged event count proves it.
  size_t events = board().trace().Events().size();
  EXPECT_EQ(board().EcCommand(0x3FFF, std::nullopt, std::vector<uint8_t>(4)).status, EFI_ABORTED);
  EXPECT_EQ(board().Boot(), EFI_ABORTED);
  EXPECT_EQ(board().trace().Events().size(), events);
}

TEST_F(BoardTest, AStepsConsoleTextIsInTheTraceWhenTheStepEnds) {
  config.uart = UartConfig::Configured();
  board().ExitBootServices([&] {
    BindLinkedDriver(board());
    DebugPrint(DEBUG_ERROR, "first line\nsecond line\n");
  });
  // Taken when the processor has finished printing and before AfterStep lets the UART drain.
  Nanos printed = board().machine().clock().Now();
  board().AfterStep();
  auto lines = Events("console");
  // Two lines because the text holds two newlines, each sent as CR LF.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["text"], "second line\r\n");
  // Stamped when the last byte left the wire, after the processor was done.
  EXPECT_GT(lines[1]["t"].get<Nanos>(), printed);
  // The pool report comes after the console lines drained in this step.
  EXPECT_EQ(board().trace().Events().back()["ev"], "pool");
}

TEST_F(BoardTest, AWriterWaitingOnADisabledUartMeetsTheWatchdog) {
  config.uart = UartConfig{0x0300, 0x70, 0x36, 0x10}; // set up but not enabled
  board().ExitBootServices([&] {
    BindLinkedDriver(board());
    // Forty bytes, each sent after waiting while bit 0x20 of the register at offset 0x018 is set.
    // With the UART not enabled the loop can only end when the board halts it.
    for (int i = 0; i < 40; i++) {
      while ((MmioRead32(kPl011Base + 0x018) & 0x20) != 0) {
      }
      MmioWrite8(kPl011Base, 'x');
    }
  });
  auto halted = Events("halted");
  ASSERT_EQ(halted.size(), 1u);
  // Only the halt's reason naming the watchdog is checked, not its full text.
  EXPECT_NE(halted[0]["reason"].get<std::string>().find("watchdog"), std::string::npos);
}

// A stand-in for the image's protocol that writes one byte too many.
EFI_STATUS EFIAPI OverrunningCommand(EC_PLATFORM_PROTOCOL *, UINT32, VOID *Input, VOID *Output) {
  // Writes five bytes, in[0] to in[0]+4, whatever size the output buffer has.
  auto *in = static_cast<UINT8 *>(Input);
  auto *out = static_cast<UINT8 *>(Output);
  for (int i = 0; i < 5; i++) {
    out[i] = static_cast<UINT8>(in[0] + i);
  }
  return EFI_SUCCESS;
}

TEST_F(BoardTest, CommandsUseBoardBuffersAndCatchOverruns) {
  AllowFaults();
  // No protocol is installed yet, so the command finds none; its traced output is null.
  CommandResult missing = board().EcCommand(0x0093, std::vector<uint8_t>{1}, std::nullopt);
  EXPECT_EQ(missing.status, EFI_NOT_FOUND);

  EC_PLATFORM_PROTOCOL protocol{nullptr, EC_PLATFORM_PROTOCOL_SIGNATURE, OverrunningCommand};
  board().firmware().InstallBoardProtocol(nullptr, gEcPlatformProtocolGuid, &protocol);
  // Input 0x10 and a four-byte output buffer. The first four written bytes come back, and the
  // fifth is reported as one byte past the end.
  CommandResult result = board().EcCommand(0x0093, std::vector<uint8_t>{0x10},
                                           std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA});
  EXPECT_EQ(result.status, EFI_SUCCESS);
  EXPECT_EQ(result.output, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
  auto commands = Events("command");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]["code"], "0x0093");
  EXPECT_EQ(commands[0]["status"], "EFI_NOT_FOUND");
  EXPECT_TRUE(commands[0]["output"].is_null());
  EXPECT_EQ(commands[1]["output"], "10111213");
  EXPECT_EQ(Faults(), std::vector<std::string>{
                          "EcCommand 0x0093 wrote 1 bytes past the end of the output buffer"});
}

EFI_STATUS EFIAPI InputScribblingCommand(EC_PLATFORM_PROTOCOL *, UINT32, VOID *Input, VOID *) {
  // Flips every bit of the second input byte, so the input record no longer matches what the board
  // passed in.
  static_cast<UINT8 *>(Input)[1] ^= 0xFF;
  return EFI_SUCCESS;
}

TEST_F(BoardTest, AWriteIntoTheInputRecordIsAFault) {
  AllowFaults();
  EC_PLATFORM_PROTOCOL protocol{nullptr, EC_PLATFORM_PROTOCOL_SIGNATURE, InputScribblingCommand};
  board().firmware().InstallBoardProtocol(nullptr, gEcPlatformProtocolGuid, &protocol);
  board().EcCommand(0x0092, std::vector<uint8_t>{0x0C, 0x01}, std::nullopt);
  // The scribble must show up as exactly one fault naming the command code.
  EXPECT_EQ(Faults(), std::vector<std::string>{"EcCommand 0x0092 wrote into the input record"});
}

} // namespace
} // namespace vb
