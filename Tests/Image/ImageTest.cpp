// The shipped AArch64 image: what firmware checks before it loads a driver.
// The images that EDK II's build made of the package (tools/edk2-build names
// them in EC_EDK2_IMAGES, separated by colons) get the same checks.
#include "PeImage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vb {
namespace {

constexpr const char *kImagePath = EC_SOURCE_DIR "/build/aarch64-uefi/EcPlatformDxe.efi";

std::vector<std::string> ImagePaths() {
  std::vector<std::string> paths = {kImagePath};
  if (const char *edk2 = std::getenv("EC_EDK2_IMAGES")) {
    std::istringstream list(edk2);
    for (std::string path; std::getline(list, path, ':');) {
      if (!path.empty()) {
        paths.push_back(path);
      }
    }
  }
  return paths;
}

constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint16_t kMachineArm64 = 0xAA64;
constexpr uint16_t kSubsystemBootServiceDriver = 11;
constexpr uint16_t kRelocsStripped = 0x0001;

class ImageTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    const std::string &path = GetParam();
    if (path == kImagePath && !std::filesystem::exists(path)) {
      GTEST_SKIP() << path << " does not exist: build the aarch64-uefi preset first";
    }
    std::ifstream stream(path, std::ios::binary);
    ASSERT_TRUE(stream) << path << ": cannot read the image";
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(stream), {}};
    std::string error;
    auto parsed = ReadPeImage(file, error);
    ASSERT_TRUE(parsed) << path << ": " << error;
    image = *parsed;
  }

  PeImage image;
};

TEST_P(ImageTest, IsAnArm64BootServiceDriver) {
  EXPECT_EQ(image.magic, kMagicPe32Plus);
  EXPECT_EQ(image.machine, kMachineArm64);
  EXPECT_EQ(image.subsystem, kSubsystemBootServiceDriver);
  EXPECT_EQ(image.sectionAlignment, 4096u);
  EXPECT_NE(image.entryPoint, 0u);
}

TEST_P(ImageTest, ImportsNothing) {
  // Firmware binds nothing outside the image at load time.
  for (size_t index : {PeImage::kImport, PeImage::kImportAddressTable, PeImage::kDelayImport}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(image.Directory(index).size, 0u);
    EXPECT_EQ(image.Directory(index).rva, 0u);
  }
}

TEST_P(ImageTest, KeepsBaseRelocations) {
  // Firmware places the image where it has room and fixes it up there.
  EXPECT_EQ(image.characteristics & kRelocsStripped, 0);
  EXPECT_NE(image.Directory(PeImage::kBaseRelocation).size, 0u);
  EXPECT_NE(image.Directory(PeImage::kBaseRelocation).rva, 0u);
}

// Named by the build that made the image: "Shipped", or the EDK II variant's
// folder such as RELEASE_CLANGDWARF.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageTest, testing::ValuesIn(ImagePaths()),
    [](const testing::TestParamInfo<std::string> &info) {
      if (info.param == kImagePath) {
        return std::string("Shipped");
      }
      std::string name =
          std::filesystem::path(info.param).parent_path().parent_path().filename().string();
      for (char &c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name + "_" + std::to_string(info.index);
    });

} // namespace
} // namespace vb
