// The library constructor when the ExitBootServices event cannot be created:
// an assertion that stops the processor, or silence when assertions are off.
#include "TraceQueries.h"

#include "Board/Board.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vb {
namespace {

struct AssertCase {
  uint8_t mask;
  std::vector<std::string> lines;
  bool halts;
};

class CreateEventFails : public testing::TestWithParam<AssertCase> {};

TEST_P(CreateEventFails, AssertsAsTheMaskSays) {
  BoardConfig config;
  config.createEventStatus = EFI_OUT_OF_RESOURCES;
  config.debugPropertyMask = GetParam().mask;
  Board board(config);
  board.Boot();

  std::vector<std::string> asserts;
  for (const auto &line : ConsoleLines(board)) {
    if (line.find("ASSERT") != std::string::npos || line == "\r\n") {
      asserts.push_back(line);
    }
  }
  EXPECT_EQ(asserts, GetParam().lines);
  EXPECT_EQ(board.halted(), GetParam().halts);
}

// The assertion names its own site: the source file and the line of the
// constructor's ASSERT_EFI_ERROR.
std::string AssertLine() {
  std::ifstream source(EC_SOURCE_DIR "/Library/I2cLib/I2cTransfer.cpp");
  std::string text;
  for (int line = 1; std::getline(source, text); line++) {
    if (text.find("ASSERT_EFI_ERROR (Status)") != std::string::npos ||
        text.find("ASSERT_EFI_ERROR(Status)") != std::string::npos) {
      return "ASSERT [EcPlatformDxe] I2cTransfer.cpp(" + std::to_string(line) +
             "): !(((INTN)(RETURN_STATUS)(Status)) < 0)\r\n";
    }
  }
  ADD_FAILURE() << "no assertion site in I2cTransfer.cpp";
  return "";
}

const std::string kAssertLine = AssertLine();

INSTANTIATE_TEST_SUITE_P(
    Masks, CreateEventFails,
    testing::Values(
        AssertCase{0x21, {kAssertLine}, true},
        AssertCase{
            0x23, {"\r\n", "ASSERT_EFI_ERROR (Status = Out of Resources)\r\n", kAssertLine}, true},
        AssertCase{0x20, {}, false}),
    [](const auto &info) { return "Mask" + std::to_string(info.param.mask); });

} // namespace
} // namespace vb
