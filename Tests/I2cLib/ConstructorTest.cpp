// SPDX-License-Identifier: BSD-2-Clause-Patent
// The library constructor when the ExitBootServices event cannot be created:
// an assertion that stops the processor or returns, or silence when assertions
// are off; start-up goes on after the constructor either way.
#include "TraceQueries.h"

#include "Board/Board.h"

#include <gtest/gtest.h>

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

const std::string kAssertLine = "ASSERT [EcPlatformDxe] Library/I2cLib/I2cLib(773): "
                                "!(((INTN)(RETURN_STATUS)(Status)) < 0)\r\n";

INSTANTIATE_TEST_SUITE_P(
    Masks, CreateEventFails,
    testing::Values(
        AssertCase{0x21, {kAssertLine}, true},
        AssertCase{
            0x23, {"\r\n", "ASSERT_EFI_ERROR (Status = Out of Resources)\r\n", kAssertLine}, true},
        AssertCase{0x20, {}, false},
        // An assertion that returns: start-up goes on, and the constructor's
        // status stops nothing else (one line, the library's own).
        AssertCase{0x01, {kAssertLine}, false}),
    [](const auto &info) { return "Mask" + std::to_string(info.param.mask); });

} // namespace
} // namespace vb
