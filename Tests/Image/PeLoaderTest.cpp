// SPDX-License-Identifier: BSD-2-Clause-Patent
// Loading a PE image as firmware does: what the linker writes is placed and
// relocated (small alignments, a zero-fill section without raw data), and
// what this board cannot load is refused, naming the file. The fixtures are
// small images written here: a few instructions, a pointer to relocate, a
// zero-fill section.
#include "Image/DriverImage.h"
#include "Image/PeLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace vb {
namespace {

// The ImageBase written into the optional header and the base the .data pointer is computed
// against, so the loader must add the difference between where it places the image and this value.
constexpr uint64_t kPreferredBase = 0x140000000;

// The defaults describe an image the loader accepts; each refusal case changes exactly one field.
struct Layout {
  uint32_t sectionAlignment = 32;
  uint32_t fileAlignment = 32;
  uint16_t machine = PeFile::kMachineArm64;
  uint16_t subsystem = 11;      // EFI boot service driver
  uint16_t relocationType = 10; // DIR64
  bool imports = false;
  bool relocations = true;
};

// Rounds up to a multiple of alignment, e.g. Align(488, 32) = 512 and Align(516, 32) = 544;
// alignment must be non-zero.
uint32_t Align(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// .text (ret), .data (a pointer to .text, relocated), .bss (64 bytes of
// zero-fill, no raw data) and .reloc.
struct Fixture {
  std::vector<uint8_t> file;
  uint32_t textRva = 0, dataRva = 0, bssRva = 0;

  explicit Fixture(const Layout &layout) {
    // DOS header, PE signature plus COFF header, a PE32+ optional header with 16 directories, and
    // four 40-byte section headers: 64 + 24 + 240 + 160 = 488 bytes.
    constexpr uint32_t kHeaders = 0x40 + 24 + 240 + 4 * 40;
    const uint32_t headersSize = Align(kHeaders, layout.fileAlignment);
    // Sections follow one another at the section alignment: with 32 this gives .text 512, .data
    // 544, .bss 576, .reloc 640 and an image size of 672; with 4096 it gives 4096, 8192, 12288,
    // 16384 and 20480.
    textRva = Align(headersSize, layout.sectionAlignment);
    dataRva = Align(textRva + 4, layout.sectionAlignment);
    bssRva = Align(dataRva + 8, layout.sectionAlignment);
    const uint32_t relocRva = Align(bssRva + 64, layout.sectionAlignment);
    const uint32_t imageSize = Align(relocRva + 12, layout.sectionAlignment);

    // .bss has no bytes in the file, so .reloc's raw data follows .data's directly.
    const uint32_t textRaw = headersSize;
    const uint32_t dataRaw = textRaw + Align(4, layout.fileAlignment);
    const uint32_t relocRaw = dataRaw + Align(8, layout.fileAlignment);
    file.assign(relocRaw + Align(12, layout.fileAlignment), 0);

    Put16(0, 0x5A4D);
    // The DOS header's pointer to the PE signature, placed right after the 64-byte DOS header.
    Put32(0x3C, 0x40);
    Put32(0x40, 0x00004550);
    size_t coff = 0x44;
    Put16(coff, layout.machine);
    Put16(coff + 2, 4);
    Put16(coff + 16, 240);
    // Executable image and large-address-aware; the relocations-stripped bit stays clear so the
    // image keeps its base relocations.
    Put16(coff + 18, 0x22);
    size_t opt = coff + 20;
    Put16(opt, PeFile::kMagicPe32Plus);
    Put32(opt + 16, textRva);
    Put64(opt + 24, kPreferredBase);
    Put32(opt + 32, layout.sectionAlignment);
    Put32(opt + 36, layout.fileAlignment);
    Put32(opt + 56, imageSize);
    Put32(opt + 60, headersSize);
    Put16(opt + 68, layout.subsystem);
    // Sixteen data directories of 8 bytes each start at opt + 112, matching the 240-byte optional
    // header size set above.
    Put32(opt + 108, 16);
    if (layout.imports) {
      // The import directory only needs to be non-empty to be refused, so it points at .data.
      Put32(opt + 112 + 8 * PeFile::kImport, dataRva);
      Put32(opt + 112 + 8 * PeFile::kImport + 4, 8);
    }
    if (layout.relocations) {
      Put32(opt + 112 + 8 * PeFile::kBaseRelocation, relocRva);
      Put32(opt + 112 + 8 * PeFile::kBaseRelocation + 4, 12);
    }
    size_t table = opt + 240;
    Section(table, ".text", textRva, 4, textRaw, 4, PeFile::kExecute | PeFile::kRead);
    Section(table + 40, ".data", dataRva, 8, dataRaw, 8, PeFile::kRead | PeFile::kWrite);
    // Raw offset and raw size of zero make the loader zero-fill all 64 bytes.
    Section(table + 80, ".bss", bssRva, 64, 0, 0, PeFile::kRead | PeFile::kWrite);
    Section(table + 120, ".reloc", relocRva, 12, relocRaw, 12, PeFile::kRead);

    Put32(textRaw, 0xD65F03C0); // ret
    Put64(dataRaw, kPreferredBase + textRva);
    // One relocation block: page RVA, block size 12 (8-byte header plus two 2-byte entries), then
    // type in the top 4 bits and page offset in the low 12. With alignment 32, .data at 0x220
    // gives page 0 and entry 0xA220.
    Put32(relocRaw, dataRva & ~0xFFFu);
    Put32(relocRaw + 4, 12);
    Put16(relocRaw + 8, static_cast<uint16_t>(layout.relocationType << 12 | (dataRva & 0xFFF)));
    Put16(relocRaw + 10, 0); // padding to a 4-byte block
  }

  void Put16(size_t at, uint16_t value) { std::memcpy(&file[at], &value, 2); }
  void Put32(size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); }
  void Put64(size_t at, uint64_t value) { std::memcpy(&file[at], &value, 8); }
  void Section(size_t at, const char *name, uint32_t rva, uint32_t size, uint32_t raw,
               uint32_t rawSize, uint32_t characteristics) {
    std::memcpy(&file[at], name, std::strlen(name));
    Put32(at + 8, size);
    Put32(at + 12, rva);
    Put32(at + 16, rawSize);
    Put32(at + 20, raw);
    Put32(at + 36, characteristics);
  }
};

TEST(PeLoader, PlacesAndRelocatesWhatTheLinkerWrites) {
  // With 32-byte alignment every section shares the first 4096-byte page, so page permissions
  // combine; with 4096 each section gets a page of its own.
  for (uint32_t alignment : {32u, 4096u}) {
    SCOPED_TRACE(alignment);
    Layout layout;
    layout.sectionAlignment = alignment;
    // Section alignment 4096 is paired with a 512-byte file alignment, so raw data sits at 512,
    // 1024 and 1536.
    layout.fileAlignment = alignment == 32 ? 32 : 512;
    Fixture fixture(layout);
    auto image = LoadedPe::Load("fixture.efi", fixture.file);
    const uint64_t base = reinterpret_cast<uintptr_t>(image->base());

    uint32_t code = 0;
    std::memcpy(&code, image->base() + fixture.textRva, 4);
    EXPECT_EQ(code, 0xD65F03C0u);
    uint64_t pointer = 0;
    std::memcpy(&pointer, image->base() + fixture.dataRva, 8);
    EXPECT_EQ(pointer, base + fixture.textRva) << "DIR64 applied for where the image lies";
    EXPECT_EQ(
        std::vector<uint8_t>(image->base() + fixture.bssRva, image->base() + fixture.bssRva + 64),
        std::vector<uint8_t>(64, 0));
    // The entry point is an RVA, the one written at opt + 16.
    EXPECT_EQ(image->entryPoint(), fixture.textRva);

    // Each page may do what the sections on it ask for, together.
    auto pagesAt = [&](uint32_t rva) {
      for (const auto &pages : image->pages()) {
        // One unsigned comparison checks both bounds, because an rva below pages.rva wraps to a
        // large value.
        if (rva - pages.rva < pages.size) {
          return pages;
        }
      }
      // An empty Pages is returned so that the lambda has a single return type after the failure
      // is reported.
      ADD_FAILURE() << "no page at " << rva;
      return LoadedPe::Pages{};
    };
    EXPECT_TRUE(pagesAt(fixture.textRva).execute);
    EXPECT_EQ(pagesAt(fixture.textRva).write, alignment == 32) << "code shares data's page";
    EXPECT_TRUE(pagesAt(fixture.bssRva).write);
    EXPECT_EQ(pagesAt(fixture.bssRva).execute, alignment == 32);
    if (alignment == 4096) {
      EXPECT_FALSE(pagesAt(0).write || pagesAt(0).execute) << "the headers' page";
    }
  }
}

struct Refusal {
  const char *name;
  Layout layout;
  const char *why;
};

class PeLoaderRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PeLoaderRefuses, NamingTheFileAndWhy) {
  // DriverImage::Load takes a path, so the fixture is written to a temporary file whose name must
  // appear in the error together with the reason.
  const auto path =
      std::filesystem::temp_directory_path() / (std::string("refused-") + GetParam().name + ".efi");
  Fixture fixture(GetParam().layout);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(fixture.file.data()),
             static_cast<std::streamsize>(fixture.file.size()));
  Machine machine;
  try {
    DriverImage::Load(path.string(), machine, ImageSettings{});
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().why), std::string::npos) << error.what();
  }
  std::filesystem::remove(path);
}

// Starts from the accepted defaults and applies one change; capture-less lambdas convert to the
// function pointer taken here.
Layout With(void (*change)(Layout &)) {
  Layout layout;
  change(layout);
  return layout;
}

// The test name comes from each case's name field, and why is matched as a substring of the error
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeLoaderRefuses,
    testing::Values(Refusal{"OtherMachine", With([](Layout &l) { l.machine = 0x8664; }),
                            "machine 0x8664 is not ARM64"},
                    Refusal{"Application", With([](Layout &l) { l.subsystem = 10; }),
                            "an EFI application (subsystem 10), not a driver"},
                    Refusal{"HighLowRelocation", With([](Layout &l) { l.relocationType = 3; }),
                            "base relocation of type 3"},
                    Refusal{"Imports", With([](Layout &l) { l.imports = true; }),
                            "imports functions from other images"},
                    Refusal{"NoRelocations", With([](Layout &l) { l.relocations = false; }),
                            "no base relocations"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DriverImage, AFileOfNeitherKindIsRefused) {
  const auto path = std::filesystem::temp_directory_path() / "not-an-image.efi";
  // A short shell script is neither PE nor ELF, so loading it must fail before any header is
  // parsed, and the error must lead with the path.
  std::ofstream(path) << "#!/bin/sh\n";
  Machine machine;
  try {
    DriverImage::Load(path.string(), machine, ImageSettings{});
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find(path.string() + ": neither an ELF shared object"),
              std::string::npos)
        << error.what();
  }
  std::filesystem::remove(path);
}

} // namespace
} // namespace vb
