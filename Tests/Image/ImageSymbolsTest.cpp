// SPDX-License-Identifier: BSD-2-Clause-Patent
// The image's symbols read from an ELF file, as EDK II's build keeps one
// beside each image it makes: the board patches settings, stands in for
// functions and names fault sites through them. The host image is such a
// file.
#include "Image/DriverImage.h"
#include "Image/LinkerMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vb {
namespace {

namespace fs = std::filesystem;

TEST(ImageSymbols, AnElfFileGivesEachSymbolAtItsAddress) {
  const LinkerMap symbols = LinkerMap::ReadElf(DriverImage::DefaultPath());
  EXPECT_EQ(symbols.Find("_ModuleEntryPoint"), symbols.EntryPoint());
  ASSERT_TRUE(symbols.Find("_gPcd_BinaryPatch_PcdDebugPropertyMask"));
  // C++ names by their plain name, as a fault names its site.
  const std::optional<uint32_t> command = symbols.Find("EcCommand");
  ASSERT_TRUE(command);
  EXPECT_EQ(symbols.Describe(*command + 8), "EcCommand+0x8");
  EXPECT_EQ(PlainSymbolName("_ZL11mEcCommands"), "mEcCommands");
  EXPECT_EQ(PlainSymbolName("_ZN2vb5Board4BootEv"), "_ZN2vb5Board4BootEv"); // a member: as it is
}

class ScratchImage : public testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("image-symbols-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// EDK II's build writes its own kind of linker map beside the ELF file; the
// ELF file is the one to read.
TEST_F(ScratchImage, TheElfFileBesideAnImageComesBeforeItsMap) {
  fs::copy_file(DriverImage::DefaultPath(), dir / "EcPlatformDxe.debug");
  std::ofstream(dir / "EcPlatformDxe.map") << "a map of another format\n";
  const LinkerMap symbols = LinkerMap::ForImage((dir / "EcPlatformDxe.efi").string());
  EXPECT_EQ(symbols.Source(), (dir / "EcPlatformDxe.debug").string());
  EXPECT_TRUE(symbols.Find("EcCommand"));
}

TEST_F(ScratchImage, ADamagedElfFileIsRefusedByName) {
  const fs::path damaged = dir / "EcPlatformDxe.debug";
  fs::copy_file(DriverImage::DefaultPath(), damaged);
  fs::resize_file(damaged, 200);
  try {
    LinkerMap::ReadElf(damaged.string());
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find(damaged.string()), std::string::npos) << error.what();
  }
}

} // namespace
} // namespace vb
