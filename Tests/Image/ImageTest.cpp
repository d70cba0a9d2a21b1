// The shipped AArch64 image: what firmware checks before it loads a driver.
#include "PeImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

namespace vb {
namespace {

constexpr const char *kImagePath = EC_SOURCE_DIR "/build/aarch64-uefi/EcPlatformDxe.efi";
constexpr const char *kMapPath = EC_SOURCE_DIR "/build/aarch64-uefi/EcPlatformDxe.map";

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
    bytes = std::move(file);
  }

  PeImage image;
  std::vector<uint8_t> bytes;
};

struct MapPlace {
  size_t section = 0; // 1-based, as the map numbers them
  uint32_t offset = 0;
};

// The places of the linker map's symbols, by name.
std::map<std::string, MapPlace> ReadMapPlaces(const char *path) {
  // " 0002:00000250       PcdHwMutexBase             0000000140004250 EcPlatformDxe.efi.lto.obj"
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

// The board profile's settings hold the shipped board's values: a board build
// may change them, the shipped image may not. The addresses are constants:
// neither writable nor executable.
TEST_F(ImageTest, CarriesTheShippedBoardProfile) {
  ASSERT_TRUE(std::filesystem::exists(kMapPath)) << kMapPath;
  const std::map<std::string, MapPlace> places = ReadMapPlaces(kMapPath);
  struct Setting {
    const char *name;
    size_t width;
    uint64_t value;
    bool constant;
  };
  for (const Setting &setting :
       {Setting{"PcdPl011Base", 8, 0x040E0000, true},
        Setting{"PcdI2cFirstBase", 8, 0x04010000, true},
        Setting{"PcdI2cBaseStride", 8, 0x10000, true},
        Setting{"PcdHwMutexBase", 8, 0x06510000, true}, Setting{"PcdEcBusMutexId", 1, 0xFF, false},
        Setting{"PcdEcBusMutexOwner", 1, 0x00, false}}) {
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
