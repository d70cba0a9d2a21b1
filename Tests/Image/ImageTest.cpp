// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shipped AArch64 image: what firmware checks before it loads a driver,
// and what the emulator that runs it on the virtual board cannot check. The
// images that EDK II's build made of the package get the same checks.
#include "Aarch64Images.h"
#include "Image/DepexFile.h"
#include "Image/DriverImage.h"
#include "Image/ElfSymbols.h"
#include "Image/LinkerMap.h"
#include "Image/PeFile.h"

#include <Protocol/I2cMaster.h>
#include <Protocol/PiPcd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vb {
namespace {

constexpr uint16_t kSubsystemBootServiceDriver = 11;

class ImageFile {
protected:
  void Load(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    ASSERT_TRUE(stream) << path
                        << (path == EC_SHIPPED_IMAGE ? ": build the aarch64-uefi preset first"
                                                     : ": cannot read the image");
    file.assign(std::istreambuf_iterator<char>(stream), {});
    std::string error;
    auto parsed = ReadPeFile(file, error);
    ASSERT_TRUE(parsed) << path << ": " << error;
    image = *parsed;
  }

  std::vector<uint8_t> file;
  PeFile image;
};

// Every image of the driver, whichever build made it.
class ImageTest : public ImageFile, public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override { Load(GetParam()); }
};

class ShippedImageTest : public ImageFile, public ::testing::Test {
protected:
  void SetUp() override { Load(EC_SHIPPED_IMAGE); }
};

TEST_P(ImageTest, IsAnArm64BootServiceDriver) {
  EXPECT_EQ(image.magic, PeFile::kMagicPe32Plus);
  EXPECT_EQ(image.machine, PeFile::kMachineArm64);
  EXPECT_EQ(image.subsystem, kSubsystemBootServiceDriver);
  EXPECT_EQ(image.sectionAlignment, 4096u);
  EXPECT_NE(image.entryPoint, 0u);
}

TEST_P(ImageTest, ImportsNothing) {
  // Firmware binds nothing outside the image at load time.
  for (size_t index : {PeFile::kImport, PeFile::kImportAddressTable, PeFile::kDelayImport}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(image.Directory(index).size, 0u);
    EXPECT_EQ(image.Directory(index).rva, 0u);
  }
}

TEST_P(ImageTest, KeepsBaseRelocations) {
  // Firmware places the image where it has room and fixes it up there.
  EXPECT_EQ(image.characteristics & PeFile::kRelocsStripped, 0);
  EXPECT_NE(image.Directory(PeFile::kBaseRelocation).size, 0u);
  EXPECT_NE(image.Directory(PeFile::kBaseRelocation).rva, 0u);
}

// The board profile's settings hold the shipped board's values: a board build
// may change them, the shipped image may not. The addresses are constants:
// neither writable nor executable.
TEST_F(ShippedImageTest, CarriesTheShippedBoardProfile) {
  const std::string mapPath =
      std::filesystem::path(EC_SHIPPED_IMAGE).replace_extension(".map").string();
  const LinkerMap map = LinkerMap::Read(mapPath);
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
    const std::optional<uint32_t> rva = map.Find(setting.name);
    ASSERT_TRUE(rva) << "not in the linker map";
    const PeSection *section = nullptr;
    for (const PeSection &candidate : image.sections) {
      if (*rva - candidate.rva < candidate.virtualSize) {
        section = &candidate;
      }
    }
    ASSERT_NE(section, nullptr);
    const uint32_t offset = *rva - section->rva;
    ASSERT_LE(offset + setting.width, section->virtualSize);
    uint64_t value = 0;
    for (size_t i = 0; i < setting.width; i++) {
      // Past the bytes stored in the file the section reads as zeros.
      const uint32_t at = offset + static_cast<uint32_t>(i);
      const uint64_t byte = at < section->rawSize ? file[section->rawOffset + at] : 0;
      value |= byte << (8 * i);
    }
    EXPECT_EQ(value, setting.value) << "in " << section->name;
    if (setting.constant) {
      EXPECT_EQ(section->characteristics & (PeFile::kWrite | PeFile::kExecute), 0u)
          << section->name;
    }
  }
}

// Firmware does not save the floating-point and SIMD registers for a driver,
// so the build forbids them; the emulator would run such an instruction
// without complaint, so the code is checked here. In the A64 encoding, bits
// 27..25 of 111 are the scalar floating-point and SIMD data-processing group,
// and 110 the loads and stores of SIMD and floating-point registers. The
// shipped image's executable sections hold only code; EDK II's build puts the
// constants there too, and the ELF file beside its image says where its
// compiled functions lie.
TEST_P(ImageTest, CodeUsesNoFloatingPointOrSimdRegisters) {
  std::vector<std::pair<uint64_t, uint64_t>> code; // RVAs
  const std::filesystem::path symbols =
      std::filesystem::path(GetParam()).replace_extension(".debug");
  if (std::filesystem::exists(symbols)) {
    code = ReadElfFunctionRanges(symbols.string());
  } else {
    for (const PeSection &section : image.sections) {
      if ((section.characteristics & PeFile::kExecute) != 0) {
        code.push_back({section.rva, section.rva + std::min(section.rawSize, section.virtualSize)});
      }
    }
  }
  size_t instructions = 0;
  for (const auto &[first, end] : code) {
    const PeSection *section = nullptr;
    for (const PeSection &candidate : image.sections) {
      if (first - candidate.rva < std::min(candidate.rawSize, candidate.virtualSize)) {
        section = &candidate;
      }
    }
    ASSERT_NE(section, nullptr) << "code at RVA 0x" << std::hex << first;
    ASSERT_LE(end - section->rva, section->rawSize) << "code at RVA 0x" << std::hex << first;
    for (uint64_t rva = first; rva + 4 <= end; rva += 4, instructions++) {
      const uint8_t *bytes = file.data() + section->rawOffset + (rva - section->rva);
      const uint32_t word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
      const uint32_t group = (word >> 25) & 0x7;
      EXPECT_TRUE(group != 0x7 && group != 0x6)
          << section->name << "+0x" << std::hex << rva - section->rva << ": " << word;
    }
  }
  EXPECT_GT(instructions, 1000u);
}

// Firmware dispatches the driver once the PCD protocol and the I2C master
// protocol are installed: PUSH, PUSH, AND, END, as EDK II's build writes the
// INF's [Depex] (which the PCD library's own dependency joins). The host
// image carries the same.
std::vector<uint8_t> ExpectedDepex() {
  std::vector<uint8_t> depex;
  for (const EFI_GUID *guid : {&gEfiPcdProtocolGuid, &gEfiI2cMasterProtocolGuid}) {
    depex.push_back(0x02);
    const auto *bytes = reinterpret_cast<const uint8_t *>(guid);
    depex.insert(depex.end(), bytes, bytes + sizeof *guid);
  }
  depex.insert(depex.end(), {0x03, 0x08});
  return depex;
}

TEST_P(ImageTest, DependsOnThePcdAndI2cMasterProtocols) {
  EXPECT_EQ(ReadDepexFile(GetParam()), ExpectedDepex());
}

TEST(TheHostImage, DependsOnThePcdAndI2cMasterProtocols) {
  EXPECT_EQ(ReadDepexFile(DriverImage::DefaultPath()), ExpectedDepex());
}

INSTANTIATE_TEST_SUITE_P(Images, ImageTest, testing::ValuesIn(Aarch64Images(EC_SHIPPED_IMAGE)),
                         Aarch64ImageName);

} // namespace
} // namespace vb
