// SPDX-License-Identifier: BSD-2-Clause-Patent
// A bad scenario or bad arguments: exit status 2 and one message naming the
// field by its path and what was expected; nothing runs.
#include "EcsimProgram.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

struct BadScenario {
  // Becomes the test's name through the generator at the end of the instantiation, so each name
  // must be unique and a valid test name.
  const char *name;
  // Written as it stands to the scenario file, including malformed or deeply wrong JSON.
  const char *json;
  const char *message; // part of the one message
};

// Each instantiated value is one BadScenario, read through GetParam.
class BadScenarioTest : public testing::TestWithParam<BadScenario> {};

TEST_P(BadScenarioTest, ExitsTwoNamingTheField) {
  // Writes the case's JSON as the scenario to run.
  ScratchFile file("scenario.json", GetParam().json);
  // Created with no contents. The last check expects it still empty, so any event written by a
  // step that ran would show up there.
  ScratchFile trace("trace.jsonl");
  // --trace is given so that a run that started despite the bad scenario would leave events
  // behind.
  const EcsimResult result = Ecsim({"run", file.path(), "--trace", trace.path()});
  // A refused input exits with 2, the same status the argument tests below expect.
  EXPECT_EQ(result.status, 2);
  // Searched with find, so a case may give just the start or a middle part of the message.
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // Exactly one newline in stderr means one message on one line, so a second complaint or an extra
  // line fails the case.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(trace.Read(), "") << "nothing may run before the whole scenario is checked";
}

// The cases cover unknown names and fields, wrong types, numbers out of range (0x100000000 is one
// past 4294967295, and 0x100 is one past 255), hex strings with a bad digit or an odd digit count,
// dispatch lists that miss or repeat a driver, stall steps with zero or two points, expects no
// event could meet, and keys named twice, directly or in two spellings such as 12 and 0x0C. Each
// message names the field by its path, with list indices as [n] and keys as ["key"] or .key.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, BadScenarioTest,
    testing::Values(
        BadScenario{"UnknownStep", R"({"steps":[{"do":"boot"},{"do":"reboot"}]})",
                    "steps[1].do: expected one of: boot, ec_command"},
        BadScenario{"MissingDo", R"({"steps":[{"code":1}]})", "steps[0]: missing \"do\""},
        BadScenario{"UnknownStepField", R"({"steps":[{"do":"ec_command","code":1,"cod":2}]})",
                    "steps[0].cod: unknown field; expected one of: do, note, code"},
        BadScenario{"UnknownBoardField", R"({"board":{"clock":true}})",
                    "board.clock: unknown field"},
        BadScenario{"UnknownTopField", R"({"stpes":[]})", "stpes: unknown field"},
        BadScenario{"WrongTypeBool", R"({"board":{"clock_protocol":"yes"}})",
                    "board.clock_protocol: expected true or false, got \"yes\""},
        BadScenario{"WrongTypeCode", R"({"steps":[{"do":"boot"},{"do":"ec_command","code":true}]})",
                    "steps[1].code: expected a number from 0 to 4294967295"},
        BadScenario{"CodeOutOfRange", R"({"steps":[{"do":"ec_command","code":"0x100000000"}]})",
                    "steps[0].code: expected a number"},
        BadScenario{"NegativeNumber", R"({"board":{"debug_property_mask":-1}})",
                    "board.debug_property_mask: expected a number from 0 to 255"},
        BadScenario{"MaskTooLarge", R"({"board":{"debug_property_mask":"0x100"}})",
                    "board.debug_property_mask: expected a number from 0 to 255"},
        BadScenario{"NestedPath",
                    R"({"board":{"i2c_masters":[{},{"device_path":{"controller":"six"}}]}})",
                    "board.i2c_masters[1].device_path.controller: expected a number"},
        BadScenario{"BadHex", R"({"steps":[{"do":"ec_command","code":"0x0052","input":"0G"}]})",
                    "steps[0].input: expected a hex string of whole bytes"},
        BadScenario{"OddHex", R"({"steps":[{"do":"ec","respond":[{"data":"123"}]}]})",
                    "steps[0].respond[0].data: expected a hex string of whole bytes"},
        BadScenario{"UnknownStatusName", R"({"board":{"create_event_status":"EFI_TIMEOUTS"}})",
                    "board.create_event_status: expected a status name"},
        // The dispatch names every driver of the board, once; a driver the
        // board does not have (no clock protocol) has no place.
        BadScenario{"DispatchUnknownDriver",
                    R"({"board":{"clock_protocol":false,"dispatch":[["clock"]]}})",
                    "board.dispatch[0][0]: expected one of the board's drivers: pcd, reset, "
                    "mmio_record, i2c_masters[0], EcPlatformDxe, got \"clock\""},
        BadScenario{"DispatchDriverTwice",
                    R"({"board":{"dispatch":[["pcd","clock"],{"apriori":["pcd"]}]}})",
                    "board.dispatch[1].apriori[0]: pcd has a place already"},
        BadScenario{"DispatchDriverLeftOut",
                    R"({"board":{"dispatch":[["pcd","clock","reset","EcPlatformDxe"]]}})",
                    "board.dispatch: every driver of the board needs its place; not named: "
                    "mmio_record, i2c_masters[0]"},
        BadScenario{"DispatchVolumeOfAnotherType", R"({"board":{"dispatch":["pcd"]}})",
                    "board.dispatch[0]: expected a list of driver names, or"},
        BadScenario{"MalformedJson", "{\"steps\": [\n  {\"do\": \"boot\",}\n]}",
                    "malformed JSON at line 2"},
        BadScenario{"NotAnObject", "[1, 2]", "expected an object"},
        BadScenario{"UnknownAnswer", R"({"steps":[{"do":"ec","respond":[{"silence":1}]}]})",
                    "steps[0].respond[0].silence: unknown field"},
        BadScenario{"FailTimesZero",
                    R"({"steps":[{"do":"ec","respond":[{"fail_times":0,"with":{"status":1}}]}]})",
                    "steps[0].respond[0].fail_times: expected a number from 1"},
        BadScenario{"TwoFaults",
                    R"({"steps":[{"do":"i2c_fault","timeout":true,"arbitration_lost":true}]})",
                    "steps[0]: expected exactly one fault"},
        // A stall names its length and one point of the next command.
        BadScenario{"StallWithoutLength", R"({"steps":[{"do":"stall","access":3}]})",
                    "steps[0]: missing \"for_us\""},
        BadScenario{"StallLengthZero", R"({"steps":[{"do":"stall","access":3,"for_us":0}]})",
                    "steps[0].for_us: expected a number from 1 to 10000000"},
        BadScenario{"StallWithoutPoint", R"({"steps":[{"do":"stall","for_us":10}]})",
                    "steps[0]: expected one point of the next command"},
        BadScenario{"StallWithTwoPoints",
                    R"({"steps":[{"do":"stall","for_us":10,"access":3,"when":"bus_held"}]})",
                    "steps[0]: expected one point of the next command"},
        BadScenario{"StallAccessZero", R"({"steps":[{"do":"stall","for_us":10,"access":0}]})",
                    "steps[0].access: expected a number from 1 to 4294967295"},
        BadScenario{"StallUnknownState",
                    R"({"steps":[{"do":"stall","for_us":10,"when":"bus_busy"}]})",
                    "steps[0].when: expected \"bus_held\" or \"rx_fifo_full\", got \"bus_busy\""},
        BadScenario{"StallOccurrenceOfAnAccess",
                    R"({"steps":[{"do":"stall","for_us":10,"access":3,"occurrence":2}]})",
                    "steps[0].occurrence: counts the times the state of \"when\" comes about"},
        BadScenario{
            "StallOccurrenceZero",
            R"({"steps":[{"do":"stall","for_us":10,"when":"rx_fifo_full","occurrence":0}]})",
            "steps[0].occurrence: expected a number from 1"},
        BadScenario{"UnknownEventKind", R"({"steps":[{"do":"expect","event":"bot"}]})",
                    "steps[0].event: expected an event kind"},
        BadScenario{"OutputTooSmall",
                    R"({"steps":[{"do":"ec_command","code":"0x0600","output":8}]})",
                    "steps[0].output: command 0x0600 writes 40 output bytes"},
        BadScenario{"InputTooSmall",
                    R"({"steps":[{"do":"ec_command","code":"0x0021","input":"01"}]})",
                    "steps[0].input: command 0x0021 reads 5 input bytes"},
        BadScenario{
            "BlockOnOtherCommand",
            R"({"steps":[{"do":"ec_command","code":"0x3E01","block":{"address":0,"length":1}}]})",
            "steps[0].block: only the block write 0x3E10 takes a block"},
        BadScenario{
            "RawBlockRecord",
            R"({"steps":[{"do":"ec_command","code":"0x3E10","input":"00000000010000000000000000000000"}]})",
            "steps[0].input: the block-write record holds a host address"},
        BadScenario{"SecondBoot", R"({"steps":[{"do":"boot"},{"do":"boot"}]})",
                    "steps[1].do: the board is already powered on"},
        BadScenario{"StartImageWithoutImage", R"({"steps":[{"do":"start_image"}]})",
                    "steps[0]: missing \"image\""},
        BadScenario{
            "StartImageInsideExitBootServices",
            R"({"steps":[{"do":"boot"},{"do":"exit_boot_services","during":[{"do":"start_image","image":"EcTool"}]}]})",
            "steps[1].during[0].do: an image cannot be started from an ExitBootServices "
            "notification"},
        BadScenario{
            "NestedStepPath",
            R"({"steps":[{"do":"boot"},{"do":"exit_boot_services","during":[{"do":"ec_command","code":"0x3E01"},{"do":"boot"}]}]})",
            "steps[1].during[1].do: power-on cannot happen inside ExitBootServices"},
        BadScenario{
            "CallerWithoutDuring",
            R"({"steps":[{"do":"boot"},{"do":"exit_boot_services","caller":{"tpl":"TPL_NOTIFY"}}]})",
            "steps[1].caller: places the notification that runs the \"during\" steps"},
        BadScenario{
            "CallerTpl",
            R"({"steps":[{"do":"boot"},{"do":"exit_boot_services","during":[],"caller":{"tpl":"TPL_HIGH_LEVEL"}}]})",
            "steps[1].caller.tpl: expected \"TPL_CALLBACK\" or \"TPL_NOTIFY\""},
        BadScenario{"ShortRawDevicePath",
                    R"({"board":{"i2c_masters":[{"device_path":{"hex":"01041D00"}}]}})",
                    "board.i2c_masters[0].device_path.hex: the first node needs 29 bytes"},
        BadScenario{"GpioKey", R"({"board":{"ec":{"gpio":{"x":1}}}})",
                    "board.ec.gpio[\"x\"]: expected a key that is a number"},
        // An expect that could never be met, or always is.
        BadScenario{
            "ExpectFieldOfNoSuchName",
            R"({"steps":[{"do":"boot"},{"do":"expect","event":"command","stauts":"EFI_SUCCESS","times":0}]})",
            "steps[1].stauts: a command event has no field \"stauts\"; its fields: code, "
            "status, output"},
        BadScenario{
            "ExpectValueNoFieldCanHold",
            R"({"steps":[{"do":"boot"},{"do":"expect","event":"command","code":"0x3G01"}]})",
            "steps[1].code: expected a number"},
        BadScenario{
            "ExpectBadRegularExpression",
            R"({"steps":[{"do":"boot"},{"do":"expect","event":"console","matches":"(I2C"}]})",
            "steps[1].matches: not a regular expression"},
        BadScenario{"ExpectPatternOnAKindWithoutText",
                    R"({"steps":[{"do":"boot"},{"do":"expect","event":"command","contains":"x"}]})",
                    "steps[1].contains: a command event has no field \"contains\""},
        BadScenario{"ExpectEcGpioOutOfRange",
                    R"({"steps":[{"do":"boot"},{"do":"expect","ec":{"gpio":{"256":1}}}]})",
                    "steps[1].ec.gpio[\"256\"]: expected a key that is a number from 0 to 255"},
        // Scenarios that would run nothing, or not what they say.
        BadScenario{"Empty", "{}", "steps: missing"},
        BadScenario{"NoSteps", R"({"board":{},"steps":[]})", "steps: an empty list"},
        BadScenario{
            "DuplicateKey",
            R"({"steps":[{"do":"boot"},{"do":"ec_command","code":"0x3E01","code":"0x3E02"}]})",
            "steps[1].code: the key \"code\" appears twice in one object"},
        BadScenario{"DuplicateNestedKey",
                    R"({"board":{"ec":{"gpio":{"12":1,"12":0}}},"steps":[{"do":"boot"}]})",
                    "board.ec.gpio.12: the key \"12\" appears twice"},
        BadScenario{"ExitBootServicesBeforeBoot", R"({"steps":[{"do":"exit_boot_services"}]})",
                    "steps[0].do: ExitBootServices before power-on"},
        // Numbers no field can hold, and one key named twice in two spellings.
        BadScenario{"NumberBeyondAnyField",
                    R"({"steps":[{"do":"boot"},{"do":"ec_command","code":1e400}]})",
                    "steps[1].code: the number 1e400 is too large to read (line 1, column "},
        BadScenario{"NumberBeyondAnyElement", R"({"board":{"pool":{"fail":[1,-1e999]}}})",
                    "board.pool.fail[1]: the number -1e999 is too large"},
        BadScenario{"GpioNamedTwice", R"({"board":{"ec":{"gpio":{"12":1,"0x0C":0}}}})",
                    "board.ec.gpio[\"0x0C\"]: names 12 again (as \"12\" before)"},
        BadScenario{
            "ExpectedRegionNamedTwice",
            R"({"steps":[{"do":"boot"},{"do":"expect","ec":{"regions":{"0x10":"00","16":"01"}}}]})",
            "steps[1].ec.regions[\"16\"]: names 16 again (as \"0x10\" before)"},
        BadScenario{"AnswerNamedTwice",
                    R"({"board":{"ec":{"answers":{"0x0600":"00","1536":"01"}}}})",
                    "board.ec.answers[\"1536\"]: names 1536 again"},
        // Expressions that could backtrack are matched in linear time; what
        // RE2 cannot match that way (look-around, back-references) is refused.
        BadScenario{
            "ExpectLookAhead",
            R"x({"steps":[{"do":"boot"},{"do":"expect","event":"console","matches":"I2C(?=\\[)"}]})x",
            "steps[1].matches: not a regular expression: invalid perl operator: (?="},
        BadScenario{
            "ExpectBackReference",
            R"x({"steps":[{"do":"boot"},{"do":"expect","event":"console","matches":"(a)\\1"}]})x",
            "steps[1].matches: not a regular expression: invalid escape sequence: \\1"}),
    [](const testing::TestParamInfo<BadScenario> &info) { return info.param.name; });

// A missing file and a directory each exit with 2 and a message that begins with the path given.
TEST(BadArguments, ScenarioFilesThatCannotBeReadSayWhy) {
  // The message carries the system's reason for the failed open, here "No such file or directory".
  const EcsimResult missing = Ecsim({"run", "/nonexistent/scenario.json"});
  // Same status as a scenario that was read but refused.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("/nonexistent/scenario.json: cannot open a scenario file: No such "
                             "file or directory"),
            std::string::npos)
      << missing.err;

  // Made only to get a directory that surely exists: the scratch file's own.
  ScratchFile inside("x.json");
  // Keeps what comes before the last slash, so a path /a/b/x.json gives /a/b.
  const std::string directory = inside.path().substr(0, inside.path().rfind('/'));
  // Passing a directory as the scenario gives its own message rather than a read error.
  const EcsimResult folder = Ecsim({"run", directory});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find(directory + ": a directory; expected a scenario file"),
            std::string::npos)
      << folder.err;
}

// Well-formed, and nested far past any scenario: refused before anything
// walks it (writing such a document into a message overflowed the stack).
TEST(BadArguments, DeeplyNestedJsonIsRefusedWithoutCrashing) {
  // Two ways to nest. Arrays need nothing inside the innermost one, while an object needs a value
  // after its last key, so inner is "1" there.
  const struct {
    const char *open, *inner, *close;
  } kNestings[] = {{"[", "", "]"}, {"{\"a\":", "1", "}"}};
  // Each nesting is written to its own file and run on its own.
  for (const auto &nesting : kNestings) {
    std::string text;
    // 70000 levels, far past the limit of 64 that the message names.
    for (int i = 0; i < 70000; i++) {
      text += nesting.open;
    }
    // For arrays, inner is empty, so the innermost value is an empty list.
    text += nesting.inner;
    // As many closes as opens, so the text is well-formed JSON and only its depth is refused.
    for (int i = 0; i < 70000; i++) {
      text += nesting.close;
    }
    ScratchFile file("deep.json", text);
    // No --trace is given; only the status and stderr are checked.
    const EcsimResult result = Ecsim({"run", file.path()});
    EXPECT_EQ(result.status, 2);
    // Only the first 200 characters of stderr are printed on failure, which keeps the report short
    // whatever stderr holds.
    EXPECT_NE(result.err.find("nested deeper than 64 levels at line 1"), std::string::npos)
        << result.err.substr(0, 200);
  }
}

// Each case is a whole command line. The cases cover missing and unknown subcommands, sizes a
// command cannot use, hex and number parsing, an option given twice, --mmio without --trace or
// with its value not after '=', a board given inline and an image that does not exist.
TEST(BadArguments, CommandLineMistakesExitTwo) {
  const struct {
    std::vector<std::string> args;
    // A part of the expected message. For example, 18446744073709551616 is one more than any
    // 64-bit unsigned value, and 0x100001 is one more than the allowed 1048576.
    const char *message;
  } kCases[] = {
      {{}, "A subcommand is required"},
      {{"frobnicate"}, "A subcommand is required"},
      {{"cmd"}, "CODE is required"},
      {{"cmd", "0x3E01", "--output-size", "1"},
       "--output-size: command 0x3E01 writes 2 output bytes"},
      {{"cmd", "0x0052", "--input", "zz"}, "--input: expected a hex string of whole bytes"},
      {{"cmd", "banana"}, "CODE: expected a number from 0 to 4294967295"},
      // The same parser as a scenario's: an empty input is a buffer, not NULL,
      // and an address belongs to the block write alone.
      {{"cmd", "0x0052", "--input", ""}, "--input: command 0x0052 reads 1 input bytes"},
      {{"cmd", "0x3E01", "--address", "0x100"}, "--address: only the block write 0x3E10"},
      {{"run", "--mmio=i2c9", EC_SOURCE_DIR "/examples/healthy-boot.json", "--trace", "/dev/null"},
       "--mmio: expected all, a device (i2c0, "},
      // Numbers the command line cannot hold are no hex bytes.
      {{"cmd", "0x3E01", "--output-size", "18446744073709551616"},
       "--output-size: expected a number of bytes, such as 40 or 0x28, got "
       "\"18446744073709551616\""},
      {{"cmd", "0x3E01", "--output-size=-1"}, "--output-size: expected a number of bytes"},
      {{"cmd", "0x3E01", "--output-size", "0x100001"},
       "--output-size: expected a number from 0 to 1048576"},
      // One image, wherever the option is written.
      {{"--image", "a.so", "boot", "--image", "b.so"}, "--image: given twice"},
      // Register accesses go to the trace, and an option's value follows '='.
      {{"cmd", "0x3E01", "--mmio"}, "--mmio: adds register accesses to the trace; give --trace"},
      {{"run", "--mmio", EC_SOURCE_DIR "/examples/healthy-boot.json"},
       "--mmio: adds register accesses to the trace, and no --trace is given"},
      {{"run", "--mmio", "i2c6", EC_SOURCE_DIR "/examples/healthy-boot.json", "--trace", "-"},
       "--mmio: takes its value after an equals sign: --mmio=i2c6"},
      {{"help", "frobnicate"},
       "help: no command frobnicate; expected demo, boot, cmd, tool or run"},
      {{"run", "-", "-"}, "-: standard input is read once"},
      {{"boot", "--board", "{\"uart\": \"on\"}"}, "board.uart: expected \"reset\""},
      {{"boot", "--image", "/nonexistent/image.so"}, "--image: no image at"},
  };
  // Every case must exit with 2 and print its message; stdout is not checked here.
  for (const auto &c : kCases) {
    const EcsimResult result = Ecsim(c.args);
    // On failure, the expected message tells which case it was.
    EXPECT_EQ(result.status, 2) << c.message;
    // On a miss, stderr is printed in full.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

} // namespace
} // namespace vb
