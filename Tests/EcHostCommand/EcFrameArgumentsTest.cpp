// SPDX-License-Identifier: BSD-2-Clause-Patent
// Arguments refused at the frame boundary, before anything is allocated or
// sent. Called on the linked driver, with a boot-services table whose pool
// counts its callers.
#include "../../Drivers/EcPlatformDxe/EcPlatformDxe.h"

#include <gtest/gtest.h>

#include <Library/UefiBootServicesTableLib.h>

namespace {

// Counts every AllocatePool call made through the substituted table; SetUp resets it to 0 so each
// case starts from none.
int gAllocations;

// Counts the call and then refuses it with a NULL buffer, so an allocation the driver attempted
// would show in gAllocations and could not go on to succeed.
EFI_STATUS EFIAPI CountingAllocatePool(EFI_MEMORY_TYPE, UINTN, VOID **Buffer) {
  gAllocations++;
  *Buffer = NULL;
  return EFI_OUT_OF_RESOURCES;
}

// data, response and responseLength choose whether a real pointer or NULL is passed; capacity is
// what the response-length variable holds going in, and must still hold afterwards.
struct ArgumentCase {
  const char *name;
  bool data;
  UINTN dataLength;
  bool response;
  bool responseLength;
  UINTN capacity;
  EFI_STATUS status;
};

const ArgumentCase kArguments[] = {
    {"NoResponse", false, 0, false, true, 2, EFI_INVALID_PARAMETER},
    {"NoResponseLength", false, 0, true, false, 2, EFI_INVALID_PARAMETER},
    {"PayloadLongerThanTheLengthField", true, 0x10000, true, true, 2, EFI_INVALID_PARAMETER},
    {"NoDataWithALength", false, 1, true, true, 2, EFI_INVALID_PARAMETER},
    {"CapacityOverflowsTheRead", false, 0, true, true, MAX_UINT32 - 9, EFI_INVALID_PARAMETER},
    {"CapacityOverflowsTheSize", false, 0, true, true, MAX_UINTN - 5, EFI_INVALID_PARAMETER},
    // Sound arguments but no bus context: the bus is not touched.
    {"NoBusContext", true, 0xFFFF, true, true, 0xFFFF, EFI_DEVICE_ERROR},
};

class FrameArguments : public ::testing::TestWithParam<ArgumentCase> {
protected:
  // Only AllocatePool is set in the substitute table. The null bus context means a case that
  // passes every argument check ends with EFI_DEVICE_ERROR instead of reaching the bus.
  void SetUp() override {
    mTable.AllocatePool = CountingAllocatePool;
    mSavedBs = gBS;
    gBS = &mTable;
    gAllocations = 0;
    ASSERT_EQ(gEcBusContext, nullptr);
  }
  // Restores the saved table so later tests in the same binary see the original gBS.
  void TearDown() override { gBS = mSavedBs; }

  EFI_BOOT_SERVICES mTable{};
  EFI_BOOT_SERVICES *mSavedBs = nullptr;
};

TEST_P(FrameArguments, RefusedBeforeAnyAllocation) {
  const ArgumentCase &c = GetParam();
  // Static because 64 KiB is large for the stack; its contents never matter, since no case gets as
  // far as sending.
  static UINT8 Payload[0x10000];
  // The 0xEE sentinel shows that a refusal writes nothing into the response.
  UINT8 Response[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  UINTN Capacity = c.capacity;

  EFI_STATUS Status =
      EcHostCommand(0x3E01, c.data ? Payload : NULL, c.dataLength, c.response ? Response : NULL,
                    c.responseLength ? &Capacity : NULL);

  EXPECT_EQ(Status, c.status);
  EXPECT_EQ(gAllocations, 0);
  EXPECT_EQ(Capacity, c.capacity);
  EXPECT_EQ(Response[0], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(EcHostCommand, FrameArguments, ::testing::ValuesIn(kArguments),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
