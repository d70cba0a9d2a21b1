// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ecsim program end to end: scenarios that check themselves, the same
// scenario giving the same bytes, and command output decoded for people.
#include "EcsimProgram.h"
#include "Image/DriverImage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vb {
namespace {

// The example scenario is read in place from the source tree through the EC_SOURCE_DIR macro.
// Later tests run it alone, run it twice, and also use it as the passing member of a suite.
const std::string kHealthyBoot = std::string(EC_SOURCE_DIR) + "/examples/healthy-boot.json";

// A run's exit status comes from the scenario's own expect steps: 0 when each one is met and 1
// when any is not. The first scenario asserts the clock event carries n 0x0103. The second asks
// for 0x0104, so the report should show that clock event as the closest match and name n as the
// field that differs.
TEST(EcsimRun, ExpectationsDecideTheExitStatus) {
  ScratchFile met("met.json", R"({"steps": [{"do": "boot"},
      {"do": "expect", "event": "clock", "n": "0x0103"},
      {"do": "expect", "event": "boot", "status": "EFI_SUCCESS"}]})");
  EXPECT_EQ(Ecsim({"run", "--quiet", met.path()}).status, 0);

  ScratchFile unmet("unmet.json", R"({"steps": [{"do": "boot"},
      {"do": "expect", "event": "clock", "n": "0x0104"},
      {"do": "expect", "event": "boot"}]})");
  const EcsimResult result = Ecsim({"run", "--quiet", unmet.path()});
  EXPECT_EQ(result.status, 1);
  // Steps are counted from 0, so steps[1] is the clock expectation that comes after boot.
  EXPECT_NE(result.err.find("steps[1]: expectation not met"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\"n\":\"0x0103\""), std::string::npos) << "closest event shown";
  EXPECT_NE(result.err.find("(differs: n)"), std::string::npos) << result.err;
}

// Two runs of one scenario, each with its own trace and waveform files, must give byte-identical
// files. Any run-to-run variation, such as wall-clock time or unordered iteration, would fail this
// test.
TEST(EcsimRun, SameScenarioSameTraceAndWaveformBytes) {
  ScratchFile first("first.jsonl"), second("second.jsonl");
  ScratchFile firstVcd("first.vcd"), secondVcd("second.vcd");
  ASSERT_EQ(Ecsim({"run", "--quiet", "--mmio", kHealthyBoot, "--trace", first.path(), "--vcd",
                   firstVcd.path()})
                .status,
            0);
  ASSERT_EQ(Ecsim({"run", "--quiet", "--mmio", kHealthyBoot, "--trace", second.path(), "--vcd",
                   secondVcd.path()})
                .status,
            0);
  // This check stops two empty traces from passing the equality test below.
  EXPECT_FALSE(first.Read().empty());
  EXPECT_EQ(first.Read(), second.Read());
  EXPECT_EQ(firstVcd.Read(), secondVcd.Read());
}

// With --trace - the trace goes to standard output. Each line must then parse as a JSON object
// holding t and ev, and the human report is found on stderr instead.
TEST(EcsimRun, TraceOnStandardOutputIsJsonLinesOnly) {
  const EcsimResult result = Ecsim({"run", kHealthyBoot, "--trace", "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    const auto event = nlohmann::json::parse(line);
    EXPECT_TRUE(event.contains("t") && event.contains("ev")) << line;
    count++;
  }
  // More than ten events shows that the boot really produced a trace, not just a line or two.
  EXPECT_GT(count, 10u);
  EXPECT_NE(result.err.find("record"), std::string::npos) << "the report moves to stderr";
}

// This builds the 0x0600 answer as hex text, two hex digits per byte. First come two UINT16
// values, 1 and 2. Then four text fields follow, each padded with '0' to 8 bytes, and then a
// UINT32. The offsets work out as 2 + 2 + 4 × 8 = 36 for the final value, 40 bytes in all.
TEST(EcsimCmd, PrintsStatusAndDecodedOutput) {
  std::string info = "00010002"; // two UINT16
  for (const char *text : {"EC-A", "board", "1234567", "ABCDEFGH"}) {
    std::string field;
    for (const char *c = text; *c != '\0'; c++) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*c));
      field += hex;
    }
    // resize both pads and truncates: "EC-A" gives 8 hex digits plus 8 zeros, while "ABCDEFGH"
    // already fills all 16.
    field.resize(16, '0');
    info += field;
  }
  info += "12345678";
  // The board JSON sets the EC's version string and a canned answer for command 0x0600. It is
  // passed inline through --board rather than as a file.
  const std::string board =
      R"({"ec": {"version": "v1.2", "answers": {"0x0600": ")" + info + R"("}}})";

  // Command 0x3FFF should be reported by name as EcReadVersion, together with its status and the
  // board's version string.
  const EcsimResult version = Ecsim({"cmd", "0x3FFF", "--board", board});
  ASSERT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.out.find("0x3FFF EcReadVersion -> EFI_SUCCESS"), std::string::npos)
      << version.out;
  EXPECT_NE(version.out.find("\"v1.2\""), std::string::npos) << version.out;

  const EcsimResult record = Ecsim({"cmd", "0x0600", "--board", board});
  ASSERT_EQ(record.status, 0) << record.err;
  // Every field is shown with its byte offset, type and name, and numbers appear in both hex and
  // decimal. The eight-letter field is expected to show as "ABCDEFG".
  for (const char *expected :
       {"@0 UINT16 Word0", "0x0001 (1)", "@2 UINT16 Word1", "0x0002 (2)", "\"EC-A\"", "\"board\"",
        "\"1234567\"", "\"ABCDEFG\"", "@36 UINT32 Value", "0x12345678 (305419896)"}) {
    EXPECT_NE(record.out.find(expected), std::string::npos) << expected << "\n" << record.out;
  }
  // The raw transaction log is printed as well, and the request bytes DA03 appear in it.
  EXPECT_NE(record.out.find("DA03"), std::string::npos) << "the transaction log" << record.out;
}

// --image (before or after the command) picks the kind by the file: the
// shipped image, emulated, prints what the host build prints; a file of
// neither kind is a clear error.
TEST(EcsimImage, TheShippedImageRunsLikeTheHostBuild) {
  // --image is accepted both after the command and before it. The host build and the shipped image
  // must print exactly the same output for 0x3E01.
  const EcsimResult host = Ecsim({"cmd", "0x3E01", "--image", DriverImage::DefaultPath()});
  const EcsimResult shipped = Ecsim({"--image", EC_SHIPPED_IMAGE, "cmd", "0x3E01"});
  ASSERT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(shipped.out, host.out);

  ScratchFile text("notes.txt", "not an image\n");
  // A plain text file given as an image is refused with exit status 2 and an error that names the
  // path.
  const EcsimResult refused = Ecsim({"boot", "--image", text.path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(text.path() + ": neither an ELF shared object"), std::string::npos)
      << refused.err;
}

// Up to the documented 10 s: the driver times out (ISR.TO) and cleans up; the
// EC lets SCL go later and one more byte lands in the cleared FIFO, which is
// the bus's doing, not a byte the driver left behind.
TEST(EcsimRun, ClockStretchesInTheDocumentedRangeAreNoFault) {
  // The stretches are 10000 µs and 10000000 µs. With either one, the first 0x3E01 must end in
  // EFI_TIMEOUT and the next must succeed with output 3412, which leaves the run at status 0.
  for (const char *stretch : {"10000", "10000000"}) {
    // The stretch is spliced in without quotes, so the scenario carries it as a JSON number.
    ScratchFile scenario("stretch.json", std::string(R"({"steps": [{"do": "boot"},
        {"do": "ec", "respond": [{"stretch_us": )") +
                                             stretch + R"(}]},
        {"do": "ec_command", "code": "0x3E01"},
        {"do": "expect", "event": "command", "status": "EFI_TIMEOUT"},
        {"do": "ec_command", "code": "0x3E01"},
        {"do": "expect", "event": "command", "status": "EFI_SUCCESS", "output": "3412"}]})");
    const EcsimResult result = Ecsim({"run", "--quiet", scenario.path()});
    EXPECT_EQ(result.status, 0) << stretch << " us\n" << result.err;
  }
}

// One normal form for values: hex in either case, numbers as numbers or as
// strings, bytes with spaces; the same number forms as the command line.
TEST(EcsimRun, ValuesCompareInOneNormalForm) {
  // Each value is written in a different form for the same thing. The code is given as decimal
  // "15873", which equals 0x3E01 (3·4096 + 14·256 + 1). The code is matched as lowercase "0x3e01",
  // the command as the bare number 15873, the output as "34 12" with a space, and the address as
  // "0x076" with a leading zero.
  ScratchFile scenario("forms.json", R"({"steps": [{"do": "boot"},
      {"do": "ec_command", "code": "15873"},
      {"do": "expect", "event": "command", "code": "0x3e01", "status": "EFI_SUCCESS",
       "output": "34 12"},
      {"do": "expect", "event": "ec_request", "command": 15873, "payload": ""},
      {"do": "expect", "event": "i2c", "addr": "0x076", "stop": true}]})");
  const EcsimResult result = Ecsim({"run", "--quiet", scenario.path()});
  EXPECT_EQ(result.status, 0) << result.err;
}

// A halted processor fails a run, `cmd` included, unless the scenario
// expects the halt.
TEST(EcsimRun, AHaltFailsTheRunUnlessExpected) {
  // This board setting makes boot halt the processor. It is reused three ways: as an unexpected
  // halt in a run, as an expected halt in a run, and in cmd.
  const std::string board = R"({"create_event_status": "EFI_OUT_OF_RESOURCES"})";
  ScratchFile halts("halts.json", R"({"board": )" + board + R"(, "steps": [{"do": "boot"}]})");
  const EcsimResult unexpected = Ecsim({"run", "--quiet", halts.path()});
  EXPECT_EQ(unexpected.status, 1);
  // The unexpected halted event is printed to stderr as its JSON trace form.
  EXPECT_NE(unexpected.err.find("\"ev\":\"halted\""), std::string::npos) << unexpected.err;

  ScratchFile expected("expected.json", R"({"board": )" + board + R"(, "steps": [{"do": "boot"},
      {"do": "expect", "event": "halted", "reason": "dead loop"}]})");
  // Once the scenario expects a halted event with this reason, the same halt no longer fails the
  // run.
  EXPECT_EQ(Ecsim({"run", "--quiet", expected.path()}).status, 0);

  const EcsimResult cmd = Ecsim({"cmd", "0x3E01", "--quiet", "--board", board});
  EXPECT_EQ(cmd.status, 1);
  EXPECT_NE(cmd.err.find("halted"), std::string::npos) << cmd.err;
}

// Console expectations can match a substring, a regular expression or the exact text. Adding times
// 0 asserts that no line matches.
TEST(EcsimRun, ConsoleLinesBySubstringOrRegularExpression) {
  ScratchFile scenario("console.json", R"({"steps": [{"do": "boot"},
      {"do": "i2c_fault", "timeout": true},
      {"do": "ec_command", "code": "0x3E01"},
      {"do": "expect", "event": "console", "contains": "hardware time-out"},
      {"do": "expect", "event": "console", "matches": "^I2C\\[6\\] Failed .*Time out\r\n$"},
      {"do": "expect", "event": "console", "text": "I2C[6] Failed to process I2C message, status Time out\r\n"},
      {"do": "expect", "event": "console", "contains": "no such line", "times": 0}]})");
  const EcsimResult result = Ecsim({"run", scenario.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The report's lines show a line end as an escape, not as a raw CR LF.
  EXPECT_NE(result.out.find("status Time out\\r\\n\""), std::string::npos) << result.out;
  // No raw CR may reach standard output anywhere in the report.
  EXPECT_EQ(result.out.find("\r"), std::string::npos) << result.out;
}

// The EC's state at a point of the run: its GPIO levels and what its regions
// hold (the 64 KiB example's first chunk lands 32 KiB lower).
TEST(EcsimRun, ExpectationsCheckTheEcsState) {
  // Each call writes the scenario into a ScratchFile of its own. The file is removed only after
  // Ecsim has returned the result. The 0x3E10 block of 20 bytes starts at 0x0000FFF8.
  auto run = [](const std::string &state) {
    ScratchFile scenario("ec.json", R"({"steps": [{"do": "boot"},
        {"do": "ec_command", "code": "0x0092", "input": "0C01"},
        {"do": "ec_command", "code": "0x3E10", "block": {"address": "0x0000FFF8", "length": 20}},
        {"do": "expect", "ec": )" + state +
                                        "}]}");
    return Ecsim({"run", "--quiet", scenario.path()});
  };
  // GPIO 12 reads 1 after command 0x0092 with input 0C01. The block's first 8 bytes land at
  // 0x7FF8, which is 0x8000 lower than 0xFFF8. The remaining 12 bytes land at 0x10000. null
  // asserts that nothing was written at 0xFFF8.
  EXPECT_EQ(run(R"({"gpio": {"12": 1, "13": 0}, "regions": {"0x00007FF8": "0001020304050607",
                    "0x00010000": "08090A0B0C0D0E0F10111213", "0x0000FFF8": null},
                    "last_set": {"0x0092": "0C01"}})")
                .status,
            0);
  const EcsimResult wrong =
      run(R"({"gpio": {"0x0C": 0}, "regions": {"0x0000FFF8": "0001020304050607"}})");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("the EC's state differs:\n  GPIO 0x0C is 1, expected 0\n  EC address "
                           "0x0000FFF8 holds nothing written, expected 0001020304050607"),
            std::string::npos)
      << wrong.err;
}

// A suite of four scenarios is run: the example twice, one that fails and one whose step "reboot"
// is not a known action. Each gets its own PASS, FAIL or ERROR line.
TEST(EcsimRun, ASuiteGivesOneResultEachAndJunit) {
  ScratchFile failing("failing.json", R"({"steps": [{"do": "boot"},
      {"do": "expect", "event": "clock", "n": "0x0999"}]})");
  ScratchFile invalid("invalid.json", R"({"steps": [{"do": "reboot"}]})");
  ScratchFile junit("results.xml");
  const EcsimResult result = Ecsim(
      {"run", kHealthyBoot, failing.path(), invalid.path(), kHealthyBoot, "--junit", junit.path()});
  // Status 2 takes precedence over 1 when the suite holds both kinds of outcome.
  EXPECT_EQ(result.status, 2) << "an invalid scenario outweighs a failed one";
  for (const std::string &line :
       {"PASS   " + kHealthyBoot + "\n", "FAIL   " + failing.path() + "\n       steps[1]: ",
        "ERROR  " + invalid.path() + "\n       " + invalid.path() + ": steps[0].do",
        std::string("\n2 passed, 2 failed\n")}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  const std::string xml = junit.Read();
  EXPECT_NE(xml.find(R"(<testsuite name="ecsim" tests="4" failures="1" errors="1">)"),
            std::string::npos)
      << xml;
  // The testcase classname is the scenario's directory and its name is the file name.
  EXPECT_NE(xml.find(R"(<testcase classname=")" + kHealthyBoot.substr(0, kHealthyBoot.rfind('/')) +
                     R"(" name="healthy-boot.json"/>)"),
            std::string::npos)
      << xml;
  // The failure message is an XML attribute, so the quotes of the JSON step inside it appear as
  // &quot;.
  EXPECT_NE(xml.find(R"(<failure message="steps[1]: expectation not met: {&quot;do&quot;)"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<error message="), std::string::npos) << xml;

  const EcsimResult passing = Ecsim({"run", "--quiet", kHealthyBoot, kHealthyBoot});
  EXPECT_EQ(passing.status, 0);
  // With --quiet and every scenario passing, standard output stays completely empty.
  EXPECT_EQ(passing.out, "") << "quiet: nothing for people when all pass";
}

// Outputs: nothing lost silently, no file named "-", no two outputs (or an
// output and an input) on one file.
TEST(EcsimRun, OutputsAreWrittenWholeOrTheRunSaysSo) {
  for (const char *option : {"--trace", "--vcd"}) {
    // Writes to /dev/full fail. The run must report that with status 2 for either output, never
    // exit 0.
    const EcsimResult full = Ecsim({"run", "--quiet", kHealthyBoot, option, "/dev/full"});
    EXPECT_EQ(full.status, 2) << option;
    EXPECT_NE(full.err.find(std::string(option) + ": writing /dev/full failed"), std::string::npos)
        << full.err;
  }

  // Run from an empty directory, where a file named "-" would show.
  ScratchFile here("here");
  // ScratchFile writes no file for empty content, so its fresh directory is empty here.
  const std::filesystem::path directory = std::filesystem::path(here.path()).parent_path();
  const std::filesystem::path home = std::filesystem::current_path();
  // The process working directory is changed for this one call and restored right after it, before
  // any check.
  std::filesystem::current_path(directory);
  const EcsimResult vcd = Ecsim({"run", kHealthyBoot, "--vcd", "-"});
  std::filesystem::current_path(home);
  EXPECT_EQ(vcd.status, 0) << vcd.err;
  // The waveform on standard output starts with its timescale header.
  EXPECT_TRUE(vcd.out.starts_with("$timescale 1ns $end")) << vcd.out.substr(0, 100);
  EXPECT_TRUE(std::filesystem::is_empty(directory)) << "no file named -";
  // With the waveform on standard output, the "every expectation met" line moves to stderr.
  EXPECT_NE(vcd.err.find("every expectation met"), std::string::npos) << "people's lines move";

  ScratchFile same("same.out");
  // Two outputs on one path are refused with status 2, and the error names the option that came
  // second.
  const EcsimResult clash =
      Ecsim({"run", kHealthyBoot, "--trace", same.path(), "--vcd", same.path()});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("--vcd: " + same.path() + " is written by --trace already"),
            std::string::npos)
      << clash.err;
  // Standard output can carry only one of the two outputs.
  const EcsimResult bothOut = Ecsim({"run", kHealthyBoot, "--trace", "-", "--vcd", "-"});
  EXPECT_EQ(bothOut.status, 2);

  ScratchFile scenario("scenario.json", R"({"steps": [{"do": "boot"}]})");
  const std::string before = scenario.Read();
  // A trace aimed at the scenario's own file is refused before anything is written, so the file
  // keeps its bytes.
  EXPECT_EQ(Ecsim({"run", scenario.path(), "--trace", scenario.path()}).status, 2);
  EXPECT_EQ(scenario.Read(), before) << "the scenario is not overwritten";
}

TEST(EcsimRun, MmioNarrowedToADeviceOrAnAddressRange) {
  // The lambda runs the example with the trace on standard output plus the given --mmio options.
  // It returns the set of mmio address prefixes seen, each cut to 6 characters such as "0x0407".
  auto addresses = [](const std::vector<std::string> &mmio) {
    std::vector<std::string> args = {"run", "--quiet", kHealthyBoot, "--trace", "-"};
    args.insert(args.end(), mmio.begin(), mmio.end());
    const EcsimResult result = Ecsim(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::set<std::string> seen;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto event = nlohmann::json::parse(line);
      if (event["ev"] == "mmio") {
        seen.insert(event["addr"].get<std::string>().substr(0, 6));
      }
    }
    return seen;
  };
  // A bare --mmio traces both devices, and a device name or an address range narrows that to one.
  // Repeated options add up, and with no option no mmio events appear.
  EXPECT_EQ(addresses({"--mmio"}), (std::set<std::string>{"0x0407", "0x040E"}));
  EXPECT_EQ(addresses({"--mmio=i2c6"}), std::set<std::string>{"0x0407"});
  EXPECT_EQ(addresses({"--mmio=0x040E0000-0x040E0FFF"}), std::set<std::string>{"0x040E"});
  EXPECT_EQ(addresses({"--mmio=pl011", "--mmio=i2c6"}),
            (std::set<std::string>{"0x0407", "0x040E"}));
  EXPECT_TRUE(addresses({}).empty());
}

// The report tells what happened as it happened on the wire.
TEST(EcsimCmd, ReportSaysWhatTheBusAndThePlatformDid) {
  // When arbitration is lost, the write is shown as lost with no stop. The word NACK must not
  // appear anywhere in the report.
  const EcsimResult lost =
      Ecsim({"run", std::string(EC_SOURCE_DIR) + "/examples/fault-arbitration-lost.json"});
  EXPECT_NE(lost.out.find("W -  arbitration lost to another master  (no stop)"), std::string::npos)
      << lost.out;
  EXPECT_EQ(lost.out.find("NACK"), std::string::npos) << lost.out;

  // This board makes the I2C master refuse the bus frequency. The report must show the frequency
  // that was asked for and the status it got.
  const EcsimResult refused =
      Ecsim({"boot", "--board",
             R"({"i2c_masters": [{"set_bus_frequency_status": "EFI_DEVICE_ERROR"}]})"});
  EXPECT_NE(refused.out.find("asked 100000 Hz: refused, EFI_DEVICE_ERROR"), std::string::npos)
      << refused.out;

  // checksum_delta 1 spoils the response's checksum. The report must still show the request with
  // an empty payload ("-") and the whole response, with the sum it computed.
  ScratchFile spoiled("spoiled.json", R"({"steps": [{"do": "boot"},
      {"do": "ec", "respond": [{"checksum_delta": 1}]},
      {"do": "ec_command", "code": "0x3E01"}]})");
  const EcsimResult bad = Ecsim({"run", spoiled.path()});
  EXPECT_NE(bad.out.find("EC request 0x3E01 EcRead3E01, payload -\n"), std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("response status 0x0000, length 2, data 12 34, checksum bad (sum 0x01)"),
            std::string::npos)
      << bad.out;
}

// What a person asks the program first, and a scenario piped in.
TEST(EcsimProgram, VersionHelpAndAScenarioOnStandardInput) {
  const EcsimResult version = Ecsim({"--version"});
  EXPECT_EQ(version.status, 0);
  // The expected text is built by literal concatenation with the EC_PACKAGE_VERSION macro.
  EXPECT_EQ(version.out, "ecsim " EC_PACKAGE_VERSION "\n");

  const EcsimResult help = Ecsim({"help"});
  EXPECT_EQ(help.status, 0) << help.err;
  // Each command appears in the help as its own indented entry, preceded by a newline and two
  // spaces and followed by a space.
  for (const char *command : {"demo", "boot", "cmd", "run"}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << help.out;
  }
  const EcsimResult run = Ecsim({"help", "run"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Usage: ecsim run [OPTIONS] SCENARIO..."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--junit"), std::string::npos) << run.out;

  // The scenario path "-" reads the scenario from the input string, which Ecsim passes in as
  // standard input. The report then names it "standard input".
  const EcsimResult piped = Ecsim({"run", "-"}, R"({"steps": [{"do": "boot"},
      {"do": "expect", "event": "boot", "status": "EFI_SUCCESS"}]})");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("standard input: every expectation met"), std::string::npos)
      << piped.out;
  // An invalid scenario on standard input gets status 2, with the error prefixed by the program's
  // name.
  const EcsimResult bad = Ecsim({"run", "-"}, R"({"steps": [{"do": "reboot"}]})");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("ecsim: standard input: steps[0].do: expected one of"), std::string::npos)
      << bad.err;
}

TEST(EcsimDemo, CountsWhatTheTraceHolds) {
  const EcsimResult demo = Ecsim({"demo"});
  ASSERT_EQ(demo.status, 0) << demo.err;
  // Four single exchanges and a 64-byte block write in chunks of 29, 29 and 6.
  EXPECT_NE(demo.out.find("3 chunks on the bus"), std::string::npos) << demo.out;
  EXPECT_NE(demo.out.find("\n7 bus transactions, "), std::string::npos) << demo.out;
  // What to try next, one command a line, each one to paste as it is.
  const std::string next = demo.out.substr(demo.out.find("\nNext, one of:\n  "));
  EXPECT_NE(next.find("ecsim cmd 0x3E01\n"), std::string::npos) << demo.out;
  EXPECT_EQ(next.find('|'), std::string::npos) << demo.out;
}

} // namespace
} // namespace vb
