// SPDX-License-Identifier: BSD-2-Clause-Patent
// The caller written in C, started on the board after the driver: it finds
// the protocol through boot services and what it prints for each command is
// what `ecsim cmd` reports for the same command on an EC in the same state.
#include "EcsimProgram.h"
#include "TraceQueries.h"

#include "Board/Board.h"
#include "Core/Hex.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vb {
namespace {

constexpr const char *kSample = "EcCommandSample.so";

// The sample is host code and calls the driver directly: it runs beside the
// driver's host build only, not beside the shipped image under emulation.
bool DriverIsHostBuild() {
  std::ifstream image(DriverImage::DefaultPath(), std::ios::binary);
  char magic[4] = {};
  image.read(magic, sizeof magic);
  return std::string(magic, sizeof magic) == "\x7F"
                                             "ELF";
}

struct SampleResult {
  std::string code, status, output; // output "-": the command has no output record
};

std::vector<SampleResult> SampleResults(Board &board) {
  static const std::regex kLine("^EcCommandSample: (0x[0-9A-F]{4}) (\\S+) output (\\S+)");
  std::vector<SampleResult> results;
  for (const std::string &line : ConsoleLines(board)) {
    std::smatch match;
    if (std::regex_search(line, match, kLine)) {
      results.push_back({match[1], match[2], match[3]});
    }
  }
  return results;
}

// The `command` event of one `ecsim cmd` run.
nlohmann::json CmdResult(std::vector<std::string> args) {
  ScratchFile trace("trace.jsonl");
  args.insert(args.begin(), "cmd");
  args.insert(args.end(), {"--quiet", "--trace", trace.path()});
  const EcsimResult run = Ecsim(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(trace.Read());
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json event = nlohmann::json::parse(line);
    if (event["ev"] == "command") {
      return event;
    }
  }
  ADD_FAILURE() << "no command event";
  return {};
}

TEST(CCaller, ResultsEqualEcsimCmd) {
  // The sample is host code and calls the driver directly.
  if (!DriverIsHostBuild()) {
    GTEST_SKIP() << "the driver image is emulated";
  }
  Board board(BoardConfig{});
  ASSERT_EQ(board.Boot(), EFI_SUCCESS);
  ASSERT_EQ(board.StartImage(kSample), EFI_SUCCESS);
  const std::vector<SampleResult> results = SampleResults(board);
  ASSERT_EQ(results.size(), 6u) << "a line per command";

  std::string blockData;
  for (int i = 0; i < 40; i++) {
    blockData += HexBytes({static_cast<uint8_t>(i)});
  }
  // Each command as the sample ran it, on an EC as the sample had left it.
  const std::vector<std::vector<std::string>> kSameCommands = {
      {"0x3FFF"},
      {"0x3E01"},
      {"0x0092", "--input", "0C01"},
      {"0x0093", "--input", "0C", "--board", R"({"ec": {"gpio": {"12": 1}}})"},
      {"0x3E10", "--address", "0x00010100", "--input", blockData},
  };
  for (size_t i = 0; i < kSameCommands.size(); i++) {
    SCOPED_TRACE(kSameCommands[i][0]);
    const nlohmann::json command = CmdResult(kSameCommands[i]);
    EXPECT_EQ(results[i].code, command["code"]);
    EXPECT_EQ(results[i].status, command["status"]);
    EXPECT_EQ(results[i].output, command["output"].is_null() ? "-" : command["output"]);
  }
  // The last one names no data for its bytes: refused before anything is sent.
  EXPECT_EQ(results[5].code, "0x3E10");
  EXPECT_EQ(results[5].status, "EFI_INVALID_PARAMETER");
}

TEST(CCaller, BeforeTheDriverThereIsNoProtocol) {
  Board board(BoardConfig{});
  EXPECT_EQ(board.StartImage(kSample), EFI_NOT_FOUND);
  const std::vector<std::string> lines = ConsoleLines(board);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "EcCommandSample: no EC platform protocol: EFI_NOT_FOUND\r\n");
}

} // namespace
} // namespace vb
