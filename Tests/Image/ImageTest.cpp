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
#include <map>
#include <regex>
#include <sstream>

namespace vb {
namespace {

constexpr const char *kImagePath = EC_SOURCE_DIR "/build/aarch64-uefi/EcPlatformDxe.efi";
constexpr const char *kMapPath = EC_SOURCE_DIR "/build/aarch64-uefi/EcPlatformDxe.map";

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

// Reads the image at Path; the shipped one may not have been built yet.
class ImageFile {
protected:
  void Load(const std::string &path) {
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
    bytes = std::move(file);
  }

  PeImage image;
  std::vector<uint8_t> bytes;
};

class ImageTest : public ImageFile, public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override { Load(GetParam()); }
};

class ShippedImageTest : public ImageFile, public ::testing::Test {
protected:
  void SetUp() override { Load(kImagePath); }
};

struct MapPlace {
  size_t section = 0; // 1-based, as the map numbers them
  uint32_t offset = 0;
};

// The places of the linker map's symbols, by name.
std::map<std::string, MapPlace> ReadMapPlaces(const char *path) {
  // " 0002:00000250       _gPcd_FixedAtBuild_PcdHwMutexBase 0000000140004250
  // EcPlatformDxe.efi.lto.obj"
  static const std::regex line(
      R"(^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+(\S+)\s+[0-9a-fA-F]{16}\s)");
  std::map<std::string, MapPlace> places;
  std::ifstream map(path);
  std::string text;
  std::smatch match;
  while (std::getline(map, text)) {
    if (std::regex_search(text, match, line)) {
      places[match[3]] = {std::stoul(match[1], nullptr, 16),
                          static_cast<uint32_t>(std::stoul(match[2], nullptr, 16))};
    }
  }
  return places;
}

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

// The board profile's settings (PCDs, named as EDK II names them) hold the
// shipped board's values: a board build may change them, the shipped image
// may not. The addresses are fixed settings, constants: neither writable nor
// executable.
TEST_F(ShippedImageTest, CarriesTheShippedBoardProfile) {
  ASSERT_TRUE(std::filesystem::exists(kMapPath)) << kMapPath;
  const std::map<std::string, MapPlace> places = ReadMapPlaces(kMapPath);
  struct Setting {
    const char *name;
    size_t width;
    uint64_t value;
    bool constant;
  };
  for (const Setting &setting : {Setting{"_gPcd_FixedAtBuild_PcdPl011Base", 8, 0x040E0000, true},
                                 Setting{"_gPcd_FixedAtBuild_PcdI2cFirstBase", 8, 0x04010000, true},
                                 Setting{"_gPcd_FixedAtBuild_PcdI2cBaseStride", 8, 0x10000, true},
                                 Setting{"_gPcd_FixedAtBuild_PcdHwMutexBase", 8, 0x06510000, true},
                                 Setting{"_gPcd_BinaryPatch_PcdEcBusMutexId", 1, 0xFF, false},
                                 Setting{"_gPcd_BinaryPatch_PcdEcBusMutexOwner", 1, 0x00, false}}) {
    SCOPED_TRACE(setting.name);
    auto place = places.find(setting.name);
    ASSERT_NE(place, places.end()) << "not in the linker map";
    ASSERT_GE(place->second.section, 1u);
    ASSERT_LE(place->second.section, image.sections.size());
    const PeSection &section = image.sections[place->second.section - 1];
    ASSERT_LE(place->second.offset + setting.width, section.virtualSize);
    uint64_t value = 0;
    for (size_t i = 0; i < setting.width; i++) {
      // Past the bytes stored in the file the section reads as zeros.
      const uint32_t at = place->second.offset + static_cast<uint32_t>(i);
      const uint64_t byte = at < section.rawSize ? bytes[section.rawOffset + at] : 0;
      value |= byte << (8 * i);
    }
    EXPECT_EQ(value, setting.value) << "in " << section.name;
    if (setting.constant) {
      EXPECT_EQ(section.characteristics & (PeSection::kWrite | PeSection::kExecute), 0u)
          << section.name;
    }
  }
}

} // namespace
} // namespace vb
