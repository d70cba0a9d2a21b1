// SPDX-License-Identifier: BSD-2-Clause-Patent
// EcTool on the board, started as the Shell starts it: the command line in
// its load options, the program's name first. What each command prints, and
// the one line and the status of every command line it refuses, on the image
// the board loads by default: the host build with EcTool.so, and (as
// EcsimTests.emulated) the shipped image with EcTool.efi under emulation.
#include "EcsimProgram.h"
#include "TraceQueries.h"

#include "Board/Board.h"
#include "Core/Hex.h"
#include "Core/StatusText.h"
#include "Devices/EcAnswer.h"
#include "Devices/EmbeddedController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vb {
namespace {

// Holds what Tool gathers from one start of the image; the console lines and bus transactions are
// only those recorded after the run began, so boot's output and traffic are never counted.
struct ToolRun {
  Status status;
  // Each entry has had its trailing CR LF checked and removed, so expectations are written without
  // it.
  std::vector<std::string> lines; // without their CR LF
  // Counted as the trace's "i2c" events since the run began; the refusal cases expect 0, and a
  // failing GPIO command expects 101 (one version exchange plus 100 attempts).
  size_t transactions;            // on the EC bus
};

// Runs the tool, which must leave no pool behind.
ToolRun Tool(Board &board, const std::optional<std::string> &commandLine) {
  // Both ConsoleLines and EventsSince start at this index, so a board reused across several runs
  // reports each run on its own.
  const size_t from = board.trace().Events().size();
  // Snapshot of outstanding pool before the start; it is compared after the run, so any allocation
  // the tool leaves behind fails the calling test.
  const uint64_t pool = board.firmware().PoolOutstanding();
  // A nullopt command line is handed on unchanged to StartImage; the NoLoadOptions case depends on
  // it.
  ToolRun run{board.StartImage("EcTool", commandLine), {}, 0};
  // The pool check and the event count below come after this call.
  board.Settle(); // the bus ends its last transaction, as after a scenario's step
  EXPECT_EQ(board.firmware().PoolOutstanding(), pool);
  // Taken by value so the resize below changes only this copy.
  for (std::string line : ConsoleLines(board, from)) {
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    // Drops the last two characters on the assumption checked just above.
    line.resize(line.size() - 2);
    run.lines.push_back(line);
  }
  run.transactions = EventsSince(board, "i2c", from).size();
  return run;
}

// One refused command line: `name` becomes the test's name, `commandLine` is nullopt for a start
// with no load options, and `line` is the single expected console line without CR LF. Out-of-range
// numbers have their own message even past 64 bits, as in NumberPast64Bits.
struct Refused {
  const char *name;
  std::optional<std::string> commandLine;
  std::string line;
};

// Every command line the tool refuses: one line, EFI_INVALID_PARAMETER,
// nothing sent to the EC.
const Refused kRefused[] = {
    {"NoLoadOptions", std::nullopt, "EcTool: no command; EcTool help lists the commands"},
    {"NameOnly", "EcTool", "EcTool: no command; EcTool help lists the commands"},
    {"Blanks", "  EcTool \t ", "EcTool: no command; EcTool help lists the commands"},
    {"Unknown", "EcTool reboot now",
     "EcTool: unknown command \"reboot\"; EcTool help lists the commands"},
    {"CaseMatters", "EcTool VERSION",
     "EcTool: unknown command \"VERSION\"; EcTool help lists the commands"},
    {"BeyondAscii", "EcTool v\u00e9rsion",
     "EcTool: unknown command \"v?rsion\"; EcTool help lists the commands"},
    {"TooManyWords", "EcTool a b c d e f g h i",
     "EcTool: too many arguments; EcTool help lists the commands"},
    {"VersionExtra", "EcTool version 1", "EcTool: usage: EcTool version"},
    {"InfoExtra", "EcTool info x", "EcTool: usage: EcTool info"},
    {"HelpExtra", "EcTool help gpio", "EcTool: usage: EcTool help"},
    {"GpioAlone", "EcTool gpio", "EcTool: usage: EcTool gpio get N | gpio set N LEVEL"},
    {"GpioToggle", "EcTool gpio toggle 1", "EcTool: usage: EcTool gpio get N | gpio set N LEVEL"},
    {"GpioGetNoN", "EcTool gpio get", "EcTool: usage: EcTool gpio get N"},
    {"GpioSetNoLevel", "EcTool gpio set 12", "EcTool: usage: EcTool gpio set N LEVEL"},
    {"GpioSetExtra", "EcTool gpio set 12 1 2", "EcTool: usage: EcTool gpio set N LEVEL"},
    {"GpioTrailingJunk", "EcTool gpio get 12x",
     "EcTool: N \"12x\" is not a number: expected decimal digits or 0x and hex digits"},
    {"GpioNegative", "EcTool gpio get -1",
     "EcTool: N \"-1\" is not a number: expected decimal digits or 0x and hex digits"},
    {"GpioHexWithoutDigits", "EcTool gpio get 0x",
     "EcTool: N \"0x\" is not a number: expected decimal digits or 0x and hex digits"},
    {"GpioHexDigitInDecimal", "EcTool gpio get 1A",
     "EcTool: N \"1A\" is not a number: expected decimal digits or 0x and hex digits"},
    {"GpioOutOfRange", "EcTool gpio get 256",
     "EcTool: N \"256\" is out of range (0 to 255, 0x0 to 0xFF)"},
    {"LevelOutOfRange", "EcTool gpio set 12 0x100",
     "EcTool: LEVEL \"0x100\" is out of range (0 to 255, 0x0 to 0xFF)"},
    {"NumberPast64Bits", "EcTool gpio get 99999999999999999999",
     "EcTool: N \"99999999999999999999\" is out of range (0 to 255, 0x0 to 0xFF)"},
    {"ReadNoCode", "EcTool read", "EcTool: usage: EcTool read CODE"},
    {"ReadUnknownCode", "EcTool read 0x3E04",
     "EcTool: CODE \"0x3E04\" is not an EC command code; EcTool help lists them"},
    {"ReadCodePast16Bits", "EcTool read 0x10020",
     "EcTool: CODE \"0x10020\" is not an EC command code; EcTool help lists them"},
    {"ReadCodePast32Bits", "EcTool read 0x100000020",
     "EcTool: CODE \"0x100000020\" is out of range (0 to 4294967295, 0x0 to 0xFFFFFFFF)"},
    {"ReadTakesInput", "EcTool read 0x0092",
     "EcTool: CODE \"0x0092\" is 0x0092 EC_CMD_SET_GPIO, which takes an input record: "
     "EcTool write CODE HEX"},
    {"ReadBlockWrite", "EcTool read 0x3E10",
     "EcTool: CODE \"0x3E10\" is 0x3E10 EC_CMD_BLOCK_WRITE, which EcTool block writes"},
    {"WriteTakesNoInput", "EcTool write 0x3E01 00",
     "EcTool: CODE \"0x3E01\" is 0x3E01 EC_CMD_READ_3E01, which takes no input record: "
     "EcTool read CODE"},
    {"WriteNoHex", "EcTool write 0x0052", "EcTool: usage: EcTool write CODE HEX"},
    {"WriteShort", "EcTool write 0x0021 78563412",
     "EcTool: HEX \"78563412\" is 4 bytes; 0x0021 EC_CMD_WRITE_0021 takes an input record of 5"},
    {"WriteLong", "EcTool write 0x0052 0102",
     "EcTool: HEX \"0102\" is 2 bytes; 0x0052 EC_CMD_WRITE_0052 takes an input record of 1"},
    {"WriteOddDigits", "EcTool write 0x0052 012",
     "EcTool: HEX \"012\" has an odd number of hex digits: expected two a byte"},
    {"WriteNotHex", "EcTool write 0x0052 0G",
     "EcTool: HEX \"0G\" is not hex bytes: expected two hex digits a byte, such as 0C01"},
    {"BlockNoHex", "EcTool block 0x00010100", "EcTool: usage: EcTool block ADDRESS HEX"},
    {"BlockRegionFour", "EcTool block 0x00040000 00",
     "EcTool: ADDRESS \"0x00040000\" is out of range (0 to 262143, 0x0 to 0x3FFFF)"},
    {"BlockPastLastRegion", "EcTool block 0x0003FFFF 0102",
     "EcTool: 2 bytes at ADDRESS 0x0003FFFF run past the last region (its last address is "
     "0x0003FFFF)"},
};

// Adds no state; each case gets its Refused through GetParam().
class EcToolRefuses : public testing::TestWithParam<Refused> {};

// Each case boots a fresh board, so no GPIO or record state carries over from another case.
TEST_P(EcToolRefuses, OneLineAndInvalidParameter) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const ToolRun run = Tool(board, GetParam().commandLine);
  EXPECT_EQ(run.lines, std::vector<std::string>{GetParam().line});
  // Compared as a name so a failure prints the status readably.
  EXPECT_EQ(StatusName(run.status), "EFI_INVALID_PARAMETER");
  // Refusals must happen before any bus traffic: the command line is checked fully before anything
  // is sent.
  EXPECT_EQ(run.transactions, 0u);
}

// The lambda names each instance after its `name`, such as
// CommandLines/EcToolRefuses.OneLineAndInvalidParameter/GpioNegative; gtest needs these names
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, EcToolRefuses, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused> &info) {
                           return std::string(info.param.name);
                         });

// One accepted command line with every console line it prints, in order and without CR LF, on an
// EC with the default configuration.
struct Output {
  const char *name;
  std::string commandLine;
  std::vector<std::string> lines;
};

// What each command prints on the default EC.
const Output kOutputs[] = {
    {"Version", "EcTool version", {"EC firmware version \"VB-EC 3.1.7\""}},
    {"Info",
     "EcTool info",
     {"0x0600 EC_CMD_READ_INFO", "  Word0     0x0001 (1)", "  Word1     0x0003 (3)",
      "  Text0     \"VBOARD\"", "  Text1     \"EC-R3\"", "  Text2     \"A01\"",
      "  Text3     \"2026\"", "  Value     0x0001E240 (123456)"}},
    {"GpioSet", "EcTool gpio set 12 1", {"GPIO 12: set to level 0x01 (1)"}},
    {"GpioGet", "EcTool gpio get 0x0C", {"GPIO 12: level 0x00 (0)"}},
    {"Read32",
     "EcTool read 0x0020",
     {"0x0020 EC_CMD_READ_0020", "  Value     0x12345678 (305419896)"}},
    {"ReadUnaligned",
     "EcTool read 85",
     {"0x0055 EC_CMD_READ_0055", "  Byte      0x01 (1)", "  Value     0x12345678 (305419896)"}},
    {"ReadWords",
     "EcTool read 0x0601",
     {"0x0601 EC_CMD_READ_0601", "  Words[0]  0x0001 (1)", "  Words[1]  0x0002 (2)",
      "  Words[2]  0x0003 (3)", "  Words[3]  0x0004 (4)", "  Words[4]  0x0005 (5)",
      "  Words[5]  0x0006 (6)", "  Words[6]  0x0007 (7)"}},
    {"ReadFields",
     "EcTool read 0x3E02",
     {"0x3E02 EC_CMD_READ_3E02", "  Field0    56 42 2D 45 43 30 31", "  Field1    03 01 07",
      "  Byte      0x00 (0)"}},
    {"ReadBytesAsReceived", "EcTool read 0x3e0c", {"0x3E0C EC_CMD_READ_3E0C", "  Bytes     AB CD"}},
    {"ReadVersionRecord",
     "EcTool read 0x3FFF",
     {"0x3FFF EC_CMD_READ_VERSION", "  Text      \"VB-EC 3.1.7\""}},
    {"Write",
     "EcTool write 0x3E0D 7856341201000000AABB",
     {"0x3E0D EC_CMD_WRITE_3E0D sent", "  Value0    0x12345678 (305419896)",
      "  Value1    0x00000001 (1)", "  Bytes     AA BB"}},
    {"WriteAndAnswer",
     "EcTool write 0x0026 0102",
     {"0x0026 EC_CMD_QUERY_0026 sent", "  Bytes     01 02", "0x0026 EC_CMD_QUERY_0026 answered",
      "  Value     0x01F4 (500)"}},
    {"Block",
     "EcTool block 0x00010100 0001020304",
     {"Wrote 5 bytes at 0x00010100 (region 1, offset 0x0100)"}},
    {"BlockOneByteAtTheLastAddress",
     "EcTool\tblock\t0x3FFFF\tFF",
     {"Wrote 1 byte at 0x0003FFFF (region 3, offset 0xFFFF)"}},
};

// Like EcToolRefuses, a fixture with no state of its own.
class EcToolOutput : public testing::TestWithParam<Output> {};

// Lines must match exactly, count included; the number of bus transactions is not checked here.
TEST_P(EcToolOutput, DecodedLines) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  const ToolRun run = Tool(board, GetParam().commandLine);
  EXPECT_EQ(run.lines, GetParam().lines);
  EXPECT_EQ(StatusName(run.status), "EFI_SUCCESS");
}

// Named from `name` the same way as the refusal cases.
INSTANTIATE_TEST_SUITE_P(Commands, EcToolOutput, testing::ValuesIn(kOutputs),
                         [](const testing::TestParamInfo<Output> &info) {
                           return std::string(info.param.name);
                         });

// What the tool sent is what the EC took: a GPIO set read back, a write's
// record in the EC's order, a block write's bytes in two chunks.
TEST(EcTool, ReachesTheEc) {
  // One board for all four runs, so the EC's state accumulates and is read once at the end.
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  // 0xA5 is 165, the level the next run must read back.
  EXPECT_EQ(Tool(board, "EcTool gpio set 7 0xA5").status, EFI_SUCCESS);
  EXPECT_EQ(Tool(board, "EcTool gpio get 7").lines,
            std::vector<std::string>{"GPIO 7: level 0xA5 (165)"});
  // The record bytes 78 56 34 12 09 are five, the length 0x0021 takes (help lists 0x0021:5).
  EXPECT_EQ(Tool(board, "EcTool write 0x0021 7856341209").status, EFI_SUCCESS);
  // 80 hex digits are 40 bytes of 0xEE.
  EXPECT_EQ(Tool(board, "EcTool block 0x00010100 " + std::string(80, 'E')).status, EFI_SUCCESS);
  // The EC's own state, read without the tool, so the checks below do not rely on the tool's
  // decoding.
  const Event state = board.ec().State();
  // GPIO keys are two-digit hex text; the level is a number.
  EXPECT_EQ(state["gpio"]["0x07"], 0xA5) << state.dump();
  // The record's first four bytes come back reversed, 78563412 read as 0x12345678, followed by 09,
  // giving "1234567809".
  EXPECT_EQ(state["last_set"]["0x0021"], "1234567809") << state.dump();
  // The 40 bytes sent in two chunks read back as one run of 80 hex digits at the block's address.
  EXPECT_EQ(state["regions"]["0x00010100"], std::string(80, 'E')) << state.dump();
}

// The tool's own lines among the console's (the driver prints on the UART).
std::vector<std::string> ToolLines(const ToolRun &run) {
  // The console also carries the driver's lines, so only those with the tool's "EcTool: " prefix
  // are kept.
  std::vector<std::string> lines;
  for (const std::string &line : run.lines) {
    if (line.starts_with("EcTool: ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// A command that fails: one line naming the code and the status, and the
// status is the tool's own.
TEST(EcTool, FailedCommandNamesItsStatus) {
  // Booted so the protocol exists and the failure comes from the scripted EC.
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  // A single scripted answer that does not acknowledge the address; the read's one exchange gets
  // EFI_NO_RESPONSE.
  board.ScriptEc({EcAnswer{EcAnswer::Kind::NackAddress, {}, 0}});
  ToolRun run = Tool(board, "EcTool read 0x3E01");
  EXPECT_EQ(ToolLines(run),
            std::vector<std::string>{"EcTool: 0x3E01 EC_CMD_READ_3E01 failed: EFI_NO_RESPONSE"});
  // The tool returns the command's failing status itself rather than a generic one.
  EXPECT_EQ(StatusName(run.status), "EFI_NO_RESPONSE");

  // An EC that answers, but refuses: the version text's exchange, then 100
  // refused attempts, the driver's own line and the tool's.
  board.ScriptEc(std::vector<EcAnswer>(101, EcAnswer{EcAnswer::Kind::Status, {}, 1}));
  // Reuses the same board; the run is started again with the new script in place.
  run = Tool(board, "EcTool gpio get 3");
  EXPECT_EQ(ToolLines(run),
            std::vector<std::string>{"EcTool: 0x0093 EC_CMD_GET_GPIO failed: EFI_DEVICE_ERROR"});
  EXPECT_EQ(StatusName(run.status), "EFI_DEVICE_ERROR");
  // 1 version exchange plus 100 attempts, all on the bus.
  EXPECT_EQ(run.transactions, 101u);
}

// A GPIO command's 100 attempts are not sent to an EC that does not answer
// the version text's one exchange.
TEST(EcTool, GpioNotSentWhenTheEcDoesNotAnswer) {
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  // Only the version exchange is answered, with a NACK.
  board.ScriptEc({EcAnswer{EcAnswer::Kind::NackAddress, {}, 0}});
  const ToolRun run = Tool(board, "EcTool gpio set 12 1");
  EXPECT_EQ(ToolLines(run), std::vector<std::string>{
                                "EcTool: 0x0092 EC_CMD_SET_GPIO not sent: the EC does not "
                                "answer (0x3FFF EC_CMD_READ_VERSION failed: EFI_NO_RESPONSE)"});
  EXPECT_EQ(StatusName(run.status), "EFI_NO_RESPONSE");
  // Only the version exchange reaches the bus; the GPIO command itself never does.
  EXPECT_EQ(run.transactions, 1u);
  // An empty GPIO map confirms the set never reached the EC.
  EXPECT_EQ(board.ec().State()["gpio"].size(), 0u) << board.ec().State().dump();
}

TEST(EcTool, WithoutTheDriverThereIsNoProtocol) {
  // No Boot, so the driver has not installed the protocol the tool looks up.
  Board board(BoardConfig{});
  const ToolRun run = Tool(board, "EcTool version");
  // The lookup fails before the command is parsed or run.
  EXPECT_EQ(run.lines, std::vector<std::string>{"EcTool: no EC platform protocol: EFI_NOT_FOUND"});
  EXPECT_EQ(StatusName(run.status), "EFI_NOT_FOUND");
}

TEST(EcTool, HelpNeedsNoProtocol) {
  // Again no Boot: help is answered without looking up the protocol.
  Board board(BoardConfig{});
  const ToolRun run = Tool(board, "EcTool help");
  EXPECT_EQ(run.status, EFI_SUCCESS);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], "EcTool: the EC through the EC platform protocol");
  // The last line lists each code the write command accepts with its input record length in bytes,
  // such as 0x0052:1, which WriteLong's refusal quotes.
  EXPECT_EQ(run.lines.back(),
            "  write 0x0021:5 0x0025:4 0x0026:2 0x0052:1 0x0092:2 0x0093:1 0x3E0B:1 0x3E0D:10 "
            "0x3E0E:1 0x3E19:1 0x3E21:1");
}

// `ecsim tool` is the same run from the command line.
TEST(EcTool, EcsimToolRunsIt) {
  // The board JSON starts the EC with GPIO 12 at level 1, which the read must report.
  const EcsimResult result =
      Ecsim({"tool", "gpio", "get", "12", "--board", R"({"ec": {"gpio": {"12": 1}}})"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("GPIO 12: level 0x01 (1)"), std::string::npos) << result.out;
  // The reported command line has the program's name before the given words, as the Shell would
  // pass it.
  EXPECT_NE(result.out.find("\"EcTool gpio get 12\" returned EFI_SUCCESS"), std::string::npos)
      << result.out;
}

} // namespace
} // namespace vb
