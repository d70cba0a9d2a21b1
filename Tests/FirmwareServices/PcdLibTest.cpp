// SPDX-License-Identifier: BSD-2-Clause-Patent
// Dynamic-ex PCD access through the PCD protocol, found on first use.
#include <Guid/PlatformTokenSpace.h>
#include <Library/PcdLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PiPcd.h>

#include <gtest/gtest.h>

#include <map>

namespace vb {
namespace {

// Just the members the PCD library calls, over a small token store.
struct FakeFirmware {
  static inline int locateCalls = 0;
  static inline EFI_PCD_PROTOCOL *installed = nullptr;
  static inline std::map<UINTN, BOOLEAN> tokens;

  static EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *protocol, VOID *, VOID **interface) {
    locateCalls++;
    if (!CompareGuid(*protocol, gEfiPcdProtocolGuid) || installed == nullptr) {
      *interface = nullptr;
      return EFI_NOT_FOUND;
    }
    *interface = installed;
    return EFI_SUCCESS;
  }
  static BOOLEAN EFIAPI GetBool(CONST EFI_GUID *guid, UINTN token) {
    EXPECT_TRUE(CompareGuid(*guid, gPlatformTokenSpaceGuid));
    return tokens[token];
  }
  static EFI_STATUS EFIAPI SetBool(CONST EFI_GUID *guid, UINTN token, BOOLEAN value) {
    EXPECT_TRUE(CompareGuid(*guid, gPlatformTokenSpaceGuid));
    tokens[token] = value;
    return EFI_SUCCESS;
  }
};

TEST(PcdLibTest, ProtocolIsLookedForUntilFoundThenKept) {
  EFI_BOOT_SERVICES bootServices{};
  bootServices.LocateProtocol = FakeFirmware::LocateProtocol;
  static EFI_PCD_PROTOCOL pcd{}; // cached by the library for the rest of the program
  pcd.GetBool = FakeFirmware::GetBool;
  pcd.SetBool = FakeFirmware::SetBool;
  gBS = &bootServices;

  // Absent: reads FALSE, a set is refused, and every access looks again.
  EXPECT_FALSE(PcdGetExBool(&gPlatformTokenSpaceGuid, PcdEcBusInitialized));
  EXPECT_EQ(PcdSetExBoolS(&gPlatformTokenSpaceGuid, PcdEcBusInitialized, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(FakeFirmware::locateCalls, 2);

  // Present: located once, then used for the life of the image.
  FakeFirmware::installed = &pcd;
  EXPECT_FALSE(PcdGetExBool(&gPlatformTokenSpaceGuid, PcdEcBusInitialized));
  EXPECT_EQ(PcdSetExBoolS(&gPlatformTokenSpaceGuid, PcdEcBusInitialized, TRUE), EFI_SUCCESS);
  EXPECT_TRUE(PcdGetExBool(&gPlatformTokenSpaceGuid, PcdEcBusInitialized));
  EXPECT_EQ(FakeFirmware::locateCalls, 3);
  EXPECT_TRUE(FakeFirmware::tokens[PLATFORM_TOKEN_EC_BUS_INITIALIZED]);

  gBS = nullptr;
}

} // namespace
} // namespace vb
