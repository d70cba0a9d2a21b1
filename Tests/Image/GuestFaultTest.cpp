// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shipped image under emulation doing what the processor would not let it
// do: each case is a copy of the image whose EcCommand begins with a few
// other instructions. The board reports a `fault` with the guest PC and the
// linker-map name, halts, and the host goes on.
#include "BoardFixture.h"
#include "Image/LinkerMap.h"
#include "Image/PeFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vb {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path &path) {
  std::ifstream stream(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

// A copy of the shipped image, its map and its dependency expression in a
// scratch directory, with `code` written over the start of EcCommand.
class PatchedImage {
public:
  explicit PatchedImage(const std::vector<uint32_t> &code) {
    static int count = 0;
    dir_ = fs::temp_directory_path() /
           ("guest-fault-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    fs::create_directories(dir_);
    const fs::path shipped = EC_SHIPPED_IMAGE;
    fs::copy_file(fs::path(shipped).replace_extension(".map"), dir_ / "EcPlatformDxe.map");
    fs::copy_file(fs::path(shipped).replace_extension(".depex"), dir_ / "EcPlatformDxe.depex");
    std::vector<uint8_t> file = ReadFile(shipped);
    std::string error;
    const auto pe = ReadPeFile(file, error);
    const auto rva = LinkerMap::Read(dir_ / "EcPlatformDxe.map").Find("EcCommand");
    if (!pe || !rva) {
      ADD_FAILURE() << "no image or no EcCommand in its map: " << error;
      return;
    }
    for (const PeSection &section : pe->sections) {
      if (*rva - section.rva < section.rawSize) {
        std::memcpy(&file[section.rawOffset + (*rva - section.rva)], code.data(), code.size() * 4);
      }
    }
    std::ofstream(path(), std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  ~PatchedImage() { fs::remove_all(dir_); }
  std::string path() const { return (dir_ / "EcPlatformDxe.efi").string(); }

private:
  fs::path dir_;
};

// A64 encodings.
constexpr uint32_t kUdf = 0x00000000;               // udf #0
constexpr uint32_t kMovX0Page = 0xD2820000;         // mov x0, #0x1000
constexpr uint32_t kBlrX0 = 0xD63F0000;             // blr x0
constexpr uint32_t kLdrX1FromX0 = 0xF9400001;       // ldr x1, [x0]
constexpr uint32_t kLdrW1FromX0 = 0xB9400001;       // ldr w1, [x0]
constexpr uint32_t kMovX0I2c0 = 0xD2A08020;         // mov x0, #0x04010000 (I2C controller 0)
constexpr uint32_t kLdurW1FromX0Plus2 = 0xB8402001; // ldur w1, [x0, #2]
constexpr uint32_t kMrsMidr = 0xD5380000;           // mrs x0, midr_el1
constexpr uint32_t kSvc = 0xD4000001;               // svc #0
constexpr uint32_t kAdrX0Here = 0x10000000;         // adr x0, .
constexpr uint32_t kStrX0ToX0 = 0xF9000000;         // str x0, [x0]
constexpr uint32_t kBranchBack = 0x17FFFFFF;        // b .-4

struct GuestFault {
  const char *name;
  std::vector<uint32_t> code;
  const char *what;
  const char *symbol; // of the fault's pc
};

// Boots the patched image and calls 0x3E01, which ends in a halt.
std::unique_ptr<Board> HaltedInEcCommand(const PatchedImage &image) {
  BoardOptions options;
  options.imagePath = image.path();
  auto board = std::make_unique<Board>(BoardConfig{}, options);
  EXPECT_EQ(board->Boot(), EFI_SUCCESS);
  board->AfterStep();
  EXPECT_EQ(board->EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_ABORTED);
  EXPECT_TRUE(board->halted());
  return board;
}

class GuestFaults : public testing::TestWithParam<GuestFault> {};

TEST_P(GuestFaults, AreAFaultAtTheGuestPcThenAHalt) {
  AllowFaults();
  PatchedImage image(GetParam().code);
  std::unique_ptr<Board> halted = HaltedInEcCommand(image);
  Board &board = *halted;

  const auto faults = board.trace().OfKind("fault");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0]["what"].get<std::string>().find(GetParam().what), std::string::npos)
      << faults[0];
  EXPECT_EQ(faults[0]["symbol"], GetParam().symbol) << faults[0];
  EXPECT_EQ(board.trace().OfKind("halted").size(), 1u);
  EXPECT_EQ(board.EcCommand(0x3E01, std::nullopt, std::vector<uint8_t>(2)).status, EFI_ABORTED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuestFaults,
    testing::Values(
        GuestFault{"UndefinedInstruction", {kUdf}, "undefined instruction", "EcCommand"},
        GuestFault{"JumpOutOfTheImage",
                   {kMovX0Page, kBlrX0},
                   "jump to 0x00001000, neither in the image nor a function of the board's, "
                   "from EcCommand+0x4",
                   ""},
        // A data access's pc is that of the block of instructions holding it.
        GuestFault{"ReadOfNothing",
                   {kMovX0Page, kLdrX1FromX0},
                   "read of 8 bytes at 0x00001000, where nothing is",
                   "EcCommand"},
        GuestFault{
            "WriteIntoCode", {kAdrX0Here, kStrX0ToX0}, "which may not be written", "EcCommand"},
        GuestFault{"MisalignedDeviceAccess",
                   {kMovX0I2c0, kLdurW1FromX0Plus2},
                   "read of 4 bytes at device address 0x04010002, not naturally aligned",
                   "EcCommand"},
        GuestFault{"DeviceAccessTheEmulatorSplits",
                   {kMovX0I2c0, kLdrX1FromX0},
                   "read of 8 bytes at device address 0x04010000: the emulator would split it",
                   "EcCommand"},
        GuestFault{"UnmodelledSystemRegister",
                   {kMrsMidr},
                   "mrs of S3_0_C0_C0_0, a system register the board does not model",
                   "EcCommand"},
        GuestFault{"SupervisorCall", {kSvc}, "supervisor call (svc)", "EcCommand"}),
    [](const auto &info) { return std::string(info.param.name); });

// A halt inside a register access (here the watchdog, on a poll that never
// ends) leaves the emulator first and ends the run as on the host image.
TEST(GuestHalt, InsideADeviceAccessEndsTheRunNotTheHost) {
  PatchedImage image({kMovX0I2c0, kLdrW1FromX0, kBranchBack});
  std::unique_ptr<Board> board = HaltedInEcCommand(image);
  const auto halted = board->trace().OfKind("halted");
  ASSERT_EQ(halted.size(), 1u);
  EXPECT_NE(halted[0]["reason"].get<std::string>().find("watchdog"), std::string::npos);
  EXPECT_TRUE(board->trace().OfKind("fault").empty());
}

} // namespace
} // namespace vb
