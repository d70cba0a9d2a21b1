// The ecsim program end to end: scenarios that check themselves, the same
// scenario giving the same bytes, and command output decoded for people.
#include "EcsimProgram.h"
#include "Image/DriverImage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vb {
namespace {

const std::string kHealthyBoot = std::string(EC_SOURCE_DIR) + "/examples/healthy-boot.json";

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
  EXPECT_NE(result.err.find("steps[1]: expectation not met"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\"n\":\"0x0103\""), std::string::npos) << "closest event shown";
  EXPECT_NE(result.err.find("(differs: n)"), std::string::npos) << result.err;
}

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
  EXPECT_FALSE(first.Read().empty());
  EXPECT_EQ(first.Read(), second.Read());
  EXPECT_EQ(firstVcd.Read(), secondVcd.Read());
}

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
  EXPECT_GT(count, 10u);
  EXPECT_NE(result.err.find("record"), std::string::npos) << "the report moves to stderr";
}

TEST(EcsimCmd, PrintsStatusAndDecodedOutput) {
  std::string info = "00010002"; // two UINT16
  for (const char *text : {"EC-A", "board", "1234567", "ABCDEFGH"}) {
    std::string field;
    for (const char *c = text; *c != '\0'; c++) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*c));
      field += hex;
    }
    field.resize(16, '0');
    info += field;
  }
  info += "12345678";
  const std::string board =
      R"({"ec": {"version": "v1.2", "answers": {"0x0600": ")" + info + R"("}}})";

  const EcsimResult version = Ecsim({"cmd", "0x3FFF", "--board", board});
  ASSERT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.out.find("0x3FFF version -> EFI_SUCCESS"), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("\"v1.2\""), std::string::npos) << version.out;

  const EcsimResult record = Ecsim({"cmd", "0x0600", "--board", board});
  ASSERT_EQ(record.status, 0) << record.err;
  for (const char *expected :
       {"@0 UINT16 word", "0x0001 (1)", "@2 UINT16 word", "0x0002 (2)", "\"EC-A\"", "\"board\"",
        "\"1234567\"", "\"ABCDEFG\"", "@36 UINT32 value", "0x12345678 (305419896)"}) {
    EXPECT_NE(record.out.find(expected), std::string::npos) << expected << "\n" << record.out;
  }
  EXPECT_NE(record.out.find("DA03"), std::string::npos) << "the transaction log" << record.out;
}

// --image (before or after the command) picks the kind by the file: the
// shipped image, emulated, prints what the host build prints; a file of
// neither kind is a clear error.
TEST(EcsimImage, TheShippedImageRunsLikeTheHostBuild) {
  const EcsimResult host = Ecsim({"cmd", "0x3E01", "--image", DriverImage::DefaultPath()});
  const EcsimResult shipped = Ecsim({"--image", EC_SHIPPED_IMAGE, "cmd", "0x3E01"});
  ASSERT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(shipped.out, host.out);

  ScratchFile text("notes.txt", "not an image\n");
  const EcsimResult refused = Ecsim({"boot", "--image", text.path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(text.path() + ": neither an ELF shared object"), std::string::npos)
      << refused.err;
}

} // namespace
} // namespace vb
