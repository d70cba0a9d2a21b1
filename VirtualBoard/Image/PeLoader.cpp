// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/PeLoader.h"

#include "Core/Hex.h"

#include <cstring>
#include <stdexcept>
#include <sys/mman.h>

namespace vb {
namespace {

// Far more than a driver needs; keeps a corrupt header from asking for more.
constexpr uint64_t kMaxImageSize = 64u << 20;
// Type 0 entries carry no address and are skipped; any type other than DIR64 refuses the image.
constexpr uint16_t kRelAbsolute = 0; // padding
constexpr uint16_t kRelDir64 = 10;

// Rounds up to the next multiple of kPageSize, which the mask needs to be a power of two: 0x1001
// becomes 0x2000, and 0x2000 stays.
uint64_t PageUp(uint64_t value) {
  return (value + kPageSize - 1) & ~(kPageSize - 1);
}

[[noreturn]] void Refuse(const std::string &path, const std::string &why) {
  throw std::runtime_error("cannot load the driver image " + path + ": " + why);
}

// A section's extent in memory; a zero virtual size falls back to the raw size.
uint32_t SpanOf(const PeSection &section) {
  return section.virtualSize != 0 ? section.virtualSize : section.rawSize;
}

} // namespace

std::unique_ptr<LoadedPe> LoadedPe::Load(const std::string &path,
                                         const std::vector<uint8_t> &file) {
  std::string error;
  std::optional<PeFile> pe = ReadPeFile(file, error);
  if (!pe) {
    Refuse(path, error);
  }
  if (pe->machine != PeFile::kMachineArm64) {
    Refuse(path, "machine " + Hex(pe->machine, 4) + " is not ARM64 (0xAA64)");
  }
  for (size_t index : {PeFile::kImport, PeFile::kImportAddressTable, PeFile::kDelayImport}) {
    if (pe->Directory(index).size != 0) {
      Refuse(path, "it imports functions from other images; a driver gets everything it "
                   "calls through the system table");
    }
  }
  const PeDataDirectory relocations = pe->Directory(PeFile::kBaseRelocation);
  if ((pe->characteristics & PeFile::kRelocsStripped) != 0 || relocations.size == 0) {
    Refuse(path, "it has no base relocations, so it cannot be placed where the board has room");
  }
  if (pe->sizeOfImage == 0 || pe->sizeOfImage > kMaxImageSize ||
      pe->sizeOfHeaders > pe->sizeOfImage) {
    Refuse(path, "size of image " + Hex(pe->sizeOfImage) + " is not sound");
  }
  const uint64_t size = PageUp(pe->sizeOfImage);
  for (const PeSection &section : pe->sections) {
    // Widened to 64 bits so that RVA plus span cannot wrap. A section starting below the headers'
    // end would overlap the header bytes, which are copied first.
    if (uint64_t{section.rva} + SpanOf(section) > size || section.rva < pe->sizeOfHeaders) {
      Refuse(path, "section " + section.name + " lies outside the image");
    }
  }

  // Owned before mapping: any Refuse after the mmap throws, and the destructor then unmaps base_.
  std::unique_ptr<LoadedPe> image(new LoadedPe());
  // An anonymous mapping starts zeroed, which supplies the zero fill past each section's raw data
  // and in the gaps between sections.
  void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    Refuse(path, "no memory for " + std::to_string(size) + " bytes");
  }
  image->base_ = static_cast<uint8_t *>(memory);
  image->size_ = size;
  uint8_t *base = image->base_;
  std::memcpy(base, file.data(), std::min<size_t>(pe->sizeOfHeaders, file.size()));
  for (const PeSection &section : pe->sections) {
    const uint32_t raw = std::min(section.rawSize, SpanOf(section));
    if (raw != 0) {
      std::memcpy(base + section.rva, file.data() + section.rawOffset, raw);
    }
  }

  // The relocations as the image now holds them.
  if (uint64_t{relocations.rva} + relocations.size > size) {
    Refuse(path, "its base relocations lie outside the image");
  }
  // Unsigned arithmetic wraps, so adding delta moves an address to base plus its offset from
  // imageBase, whichever of the two lies higher: imageBase 0x10000 and base 0x7F0000000000 turn
  // 0x10234 into 0x7F0000000234.
  const uint64_t delta = reinterpret_cast<uintptr_t>(base) - pe->imageBase;
  // Each block holds a 4-byte page RVA, then a 4-byte block size that counts those 8 bytes, then
  // 2-byte entries. They are read from the copied image, not from the file.
  for (uint64_t block = relocations.rva; block < uint64_t{relocations.rva} + relocations.size;) {
    uint32_t page = 0, blockSize = 0;
    std::memcpy(&page, base + block, 4);
    std::memcpy(&blockSize, base + block + 4, 4);
    // A size under 8 cannot hold its own header, and a size of 0 would never advance the walk.
    if (blockSize < 8 || block + blockSize > uint64_t{relocations.rva} + relocations.size) {
      Refuse(path, "base relocation block at RVA " + Hex(block) + " is cut short");
    }
    for (uint64_t at = block + 8; at + 2 <= block + blockSize; at += 2) {
      uint16_t entry = 0;
      std::memcpy(&entry, base + at, 2);
      // The high 4 bits are the type and the low 12 bits the offset within the block's page: entry
      // 0xA123 on page 0x2000 is a DIR64 at RVA 0x2123.
      const uint16_t type = entry >> 12;
      const uint64_t target = uint64_t{page} + (entry & 0xFFF);
      if (type == kRelAbsolute) {
        continue;
      }
      if (type != kRelDir64) {
        Refuse(path, "base relocation of type " + std::to_string(type) + " at RVA " + Hex(target) +
                         "; only DIR64 (10) is supported");
      }
      if (target + 8 > size) {
        Refuse(path, "base relocation at RVA " + Hex(target) + " lies outside the image");
      }
      uint64_t value = 0;
      std::memcpy(&value, base + target, 8);
      value += delta;
      std::memcpy(base + target, &value, 8);
    }
    block += blockSize;
  }

  // Permissions page by page.
  const uint64_t pageCount = size / kPageSize;
  // Load only records these flags in pages_; the mapping itself stays readable and writable.
  std::vector<uint8_t> write(pageCount, 0), execute(pageCount, 0);
  for (const PeSection &section : pe->sections) {
    // Skipped because, with a zero span, the last-page formula would still mark the page holding
    // an unaligned RVA.
    if (SpanOf(section) == 0) {
      continue;
    }
    const uint64_t first = section.rva / kPageSize;
    const uint64_t last = (uint64_t{section.rva} + SpanOf(section) - 1) / kPageSize;
    for (uint64_t n = first; n <= last; n++) {
      write[n] |= (section.characteristics & PeFile::kWrite) != 0;
      execute[n] |= (section.characteristics & PeFile::kExecute) != 0;
    }
  }
  // Adjacent pages with the same flags merge into one run, so a read-only header page followed by
  // two code pages gives two entries.
  for (uint64_t n = 0; n < pageCount; n++) {
    if (!image->pages_.empty() && image->pages_.back().write == (write[n] != 0) &&
        image->pages_.back().execute == (execute[n] != 0)) {
      image->pages_.back().size += kPageSize;
    } else {
      image->pages_.push_back({n * kPageSize, kPageSize, write[n] != 0, execute[n] != 0});
    }
  }
  bool entryRuns = false;
  for (const Pages &pages : image->pages_) {
    // The unsigned difference wraps to a huge value when the entry lies below the run, so one
    // compare checks both ends.
    entryRuns = entryRuns || (pages.execute && pe->entryPoint - pages.rva < pages.size);
  }
  if (!entryRuns) {
    Refuse(path, "its entry point " + Hex(pe->entryPoint) + " is not in a code section");
  }
  image->entryPoint_ = pe->entryPoint;
  image->preferredBase_ = pe->imageBase;
  return image;
}

LoadedPe::~LoadedPe() {
  if (base_ != nullptr) {
    munmap(base_, size_);
  }
}

} // namespace vb
