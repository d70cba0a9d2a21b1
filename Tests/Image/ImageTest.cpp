// The shipped AArch64 image: what firmware checks before it loads a driver.
#include "PeImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vb {
namespace {

constexpr const char *kImagePath = EC_SOURCE_DIR "/build/aarch64-uefi/EcPlatformDxe.efi";

constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint16_t kMachineArm64 = 0xAA64;
constexpr uint16_t kSubsystemBootServiceDriver = 11;
constexpr uint16_t kRelocsStripped = 0x0001;

class ImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(kImagePath)) {
      GTEST_SKIP() << kImagePath << " does not exist: build the aarch64-uefi preset first";
    }
    std::ifstream stream(kImagePath, std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(stream), {}};
    std::string error;
    auto parsed = ReadPeImage(file, error);
    ASSERT_TRUE(parsed) << kImagePath << ": " << error;
    image = *parsed;
  }

  PeImage image;
};

TEST_F(ImageTest, IsAnArm64BootServiceDriver) {
  EXPECT_EQ(image.magic, kMagicPe32Plus);
  EXPECT_EQ(image.machine, kMachineArm64);
  EXPECT_EQ(image.subsystem, kSubsystemBootServiceDriver);
  EXPECT_EQ(image.sectionAlignment, 4096u);
  EXPECT_NE(image.entryPoint, 0u);
}

TEST_F(ImageTest, ImportsNothing) {
  // Firmware binds nothing outside the image at load time.
  for (size_t index : {PeImage::kImport, PeImage::kImportAddressTable, PeImage::kDelayImport}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(image.Directory(index).size, 0u);
    EXPECT_EQ(image.Directory(index).rva, 0u);
  }
}

TEST_F(ImageTest, KeepsBaseRelocations) {
  // Firmware places the image where it has room and fixes it up there.
  EXPECT_EQ(image.characteristics & kRelocsStripped, 0);
  EXPECT_NE(image.Directory(PeImage::kBaseRelocation).size, 0u);
  EXPECT_NE(image.Directory(PeImage::kBaseRelocation).rva, 0u);
}

} // namespace
} // namespace vb
