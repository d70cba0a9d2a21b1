// SPDX-License-Identifier: BSD-2-Clause-Patent
// Debug output: the level filter, the guarded and assertion call sites, the
// message cut, and what an assertion does under each property mask.
#include "RegisterFile.h"

#include "Core/Halt.h"
#include "Core/Machine.h"

#include <HostSeam.h>
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vb {
namespace {

// SetUp maps the register file over this window, and each test reads the debug output from
// `uart.sent`.
constexpr uint64_t kUartBase = 0x040E0000;

// An assertion site of this file, in the form the driver's sites use, and
// the line it names.
constexpr UINTN kAssertSiteLine = __LINE__ + 2;
// The assertion must stay two lines below kAssertSiteLine's definition, because AssertEfiErrorForm
// expects that line number in the assertion text.
VOID AssertSite(IN EFI_STATUS Status) {
  ASSERT_EFI_ERROR(Status);
}

class DebugLibTest : public ::testing::Test {
protected:
  // The mask is saved before any case patches it; TearDown restores it, so later tests start from
  // the built value 0x21.
  void SetUp() override {
    machine.Map(kUartBase, 0x1000, &uart);
    EcHostSeamBind(&machine.Seam());
    savedMask = PatchPcdGet8(PcdDebugPropertyMask);
  }
  void TearDown() override { PatchPcdSet8(PcdDebugPropertyMask, savedMask); }

  // Runs Action; returns the halt reason if the processor stopped.
  template <typename F> std::optional<std::string> RunUntilHalt(F action) {
    // A dead loop or breakpoint reaches the test as a thrown Halted, and its what() is the halt
    // reason the cases compare against.
    try {
      action();
    } catch (const Halted &halted) {
      return std::string(halted.what());
    }
    return std::nullopt;
  }

  Machine machine;
  RegisterFile uart;
  UINT8 savedMask = 0;
};

// The built mask 0x21 sets assertions on (0x01) and the dead loop (0x20) but not guarded prints
// (0x02).
TEST_F(DebugLibTest, BuiltMaskEnablesAssertionsWithDeadLoopOnly) {
  EXPECT_EQ(PatchPcdGet8(PcdDebugPropertyMask), 0x21);
  EXPECT_TRUE(DebugAssertEnabled());
  EXPECT_FALSE(DebugPrintEnabled());
}

TEST_F(DebugLibTest, LevelFilterAndGuardedSites) {
  struct Case {
    const char *what;
    UINT8 mask;
    bool guarded;
    UINTN level;
    bool printed;
  };
  // A direct DebugPrint prints whenever its level shares a bit with the filter, under any mask
  // here. A guarded DEBUG site also needs mask bit 0x02: DEBUG_ERROR is silent under 0x21 and
  // printed under 0x23.
  const Case cases[] = {
      {"direct error", 0x21, false, DEBUG_ERROR, true},
      {"direct info", 0x21, false, DEBUG_INFO, true},
      {"direct, level outside the filter", 0x21, false, 0x00000002, false},
      {"direct, error with other bits", 0x21, false, DEBUG_ERROR | 0x2, true},
      {"guarded error, built mask", 0x21, true, DEBUG_ERROR, false},
      {"guarded error, guarded prints on", 0x23, true, DEBUG_ERROR, true},
      {"guarded info, guarded prints on", 0x23, true, DEBUG_INFO, true},
      {"guarded, level outside the filter", 0x23, true, 0x00000002, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uart.sent.clear();
    PatchPcdSet8(PcdDebugPropertyMask, c.mask);
    if (c.guarded) {
      DEBUG((c.level, "I2C[%d] note %r\n", 6, EFI_TIMEOUT));
    } else {
      DebugPrint(c.level, "I2C[%d] note %r\n", 6, EFI_TIMEOUT);
    }
    // Nothing is added to the message: no prefix, tag or extra line end.
    EXPECT_EQ(uart.sent, c.printed ? "I2C[6] note Time out\r\n" : "");
  }
}

// The 300 x's plus the line end are cut to 255 characters, so the newline is dropped and no CR LF
// reaches the wire.
TEST_F(DebugLibTest, LongMessageIsCutTo255Characters) {
  std::string text(300, 'x');
  DebugPrint(DEBUG_ERROR, "%a\n", text.c_str());
  EXPECT_EQ(uart.sent, std::string(255, 'x'));
}

TEST_F(DebugLibTest, AssertionLineThenActionByMask) {
  struct Case {
    UINT8 mask;
    std::optional<std::string> halt;
  };
  // The assertion line is sent under every mask. After it, 0x10 gives a breakpoint even when 0x20
  // is also set, 0x20 alone gives a dead loop, and 0x01 alone returns.
  const Case cases[] = {
      {0x21, "dead loop"},  // built mask: never returns
      {0x31, "breakpoint"}, // breakpoint wins over the dead loop
      {0x11, "breakpoint"},
      {0x01, std::nullopt}, // neither: returns to the caller
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    uart.sent.clear();
    PatchPcdSet8(PcdDebugPropertyMask, c.mask);
    EXPECT_EQ(RunUntilHalt([] { DebugAssert("I2cTransfer.cpp", 212, "!(Status < 0)"); }), c.halt);
    EXPECT_EQ(uart.sent, "ASSERT [EcPlatformDxe] I2cTransfer.cpp(212): !(Status < 0)\r\n");
  }
}

TEST_F(DebugLibTest, AssertEfiErrorForm) {
  const std::string assertLine = "ASSERT [EcPlatformDxe] DebugLibTest.cpp(" +
                                 std::to_string(kAssertSiteLine) +
                                 "): !(((INTN)(RETURN_STATUS)(Status)) < 0)\r\n";
  struct Case {
    const char *what;
    UINT8 mask;
    EFI_STATUS status;
    std::string sent;
    bool halts;
  };
  // Under 0x03 the status line comes before the assertion line. With 0x20 clear there is no halt.
  // Mask 0x22 lacks 0x01, so nothing at all is sent.
  const Case cases[] = {
      {"built mask: assertion line only, then stop", 0x21, EFI_OUT_OF_RESOURCES, assertLine, true},
      {"guarded prints on: the status first", 0x03, EFI_OUT_OF_RESOURCES,
       "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\n" + assertLine, false},
      {"success", 0x23, EFI_SUCCESS, "", false},
      {"assertions disabled", 0x22, EFI_OUT_OF_RESOURCES, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uart.sent.clear();
    PatchPcdSet8(PcdDebugPropertyMask, c.mask);
    EFI_STATUS status = c.status;
    auto halt = RunUntilHalt([status] { AssertSite(status); });
    EXPECT_EQ(halt.has_value(), c.halts);
    EXPECT_EQ(uart.sent, c.sent);
  }
}

} // namespace
} // namespace vb
