// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/PeFile.h"

namespace vb {
namespace {

// Parses the headers of a PE32+ file from its bytes without trusting any offset or count in them.
// Reader reads little-endian fields and answers whether a span lies in the file; ReadPeFile walks
// from the DOS header through the offset at 0x3C to the signature and file header, then the
// optional header, its data directories and the section table. Each span is checked with Has
// before any field in it is read, and the first span that fails ends the parse with nullopt and a
// message in `error`.
class Reader {
public:
  explicit Reader(const std::vector<uint8_t> &file) : file_(file) {}
  // Written as a subtraction so that a large offset plus length cannot wrap around and pass the
  // check.
  bool Has(size_t offset, size_t length) const {
    return offset <= file_.size() && length <= file_.size() - offset;
  }
  uint16_t U16(size_t offset) const {
    return static_cast<uint16_t>(file_[offset] | file_[offset + 1] << 8);
  }
  uint32_t U32(size_t offset) const {
    return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16;
  }
  uint64_t U64(size_t offset) const {
    return U32(offset) | static_cast<uint64_t>(U32(offset + 4)) << 32;
  }

private:
  const std::vector<uint8_t> &file_;
};

// Offsets in the PE32+ optional header.
constexpr size_t kOptMagic = 0, kOptEntryPoint = 16, kOptImageBase = 24, kOptSectionAlignment = 32,
                 kOptFileAlignment = 36, kOptSizeOfImage = 56, kOptSizeOfHeaders = 60,
                 kOptSubsystem = 68, kOptDllCharacteristics = 70, kOptNumberOfRvaAndSizes = 108,
                 kOptDirectories = 112;
constexpr size_t kSectionHeaderSize = 40;

} // namespace

bool LooksLikePe(const std::vector<uint8_t> &file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

std::optional<PeFile> ReadPeFile(const std::vector<uint8_t> &file, std::string &error) {
  Reader in(file);
  // The DOS header's 0x40 bytes hold the offset of the PE header at 0x3C.
  if (!in.Has(0, 0x40) || !LooksLikePe(file)) {
    error = "no DOS header";
    return std::nullopt;
  }
  size_t pe = in.U32(0x3C);
  // 24 bytes: the 4-byte signature and the 20-byte file header.
  if (!in.Has(pe, 24) || in.U32(pe) != 0x00004550) { // "PE\0\0"
    error = "no PE signature";
    return std::nullopt;
  }
  PeFile image;
  image.machine = in.U16(pe + 4);
  size_t sectionCount = in.U16(pe + 6);
  size_t optionalSize = in.U16(pe + 20);
  image.characteristics = in.U16(pe + 22);
  size_t opt = pe + 24;
  // Two bytes at least, for the magic read next.
  if (!in.Has(opt, optionalSize) || optionalSize < 2) {
    error = "optional header missing or cut short";
    return std::nullopt;
  }
  image.magic = in.U16(opt + kOptMagic);
  if (image.magic != PeFile::kMagicPe32Plus) {
    error = "not a PE32+ image (optional header magic " + std::to_string(image.magic) + ")";
    return std::nullopt;
  }
  // Every fixed field read below lies before the directories at 112.
  if (optionalSize < kOptDirectories) {
    error = "optional header cut short";
    return std::nullopt;
  }
  image.entryPoint = in.U32(opt + kOptEntryPoint);
  image.imageBase = in.U64(opt + kOptImageBase);
  image.sectionAlignment = in.U32(opt + kOptSectionAlignment);
  image.fileAlignment = in.U32(opt + kOptFileAlignment);
  image.sizeOfImage = in.U32(opt + kOptSizeOfImage);
  image.sizeOfHeaders = in.U32(opt + kOptSizeOfHeaders);
  image.subsystem = in.U16(opt + kOptSubsystem);
  image.dllCharacteristics = in.U16(opt + kOptDllCharacteristics);
  size_t count = in.U32(opt + kOptNumberOfRvaAndSizes);
  // Each directory takes 8 bytes; an optional header of 240 bytes holds (240 - 112) / 8 = 16.
  if (count > (optionalSize - kOptDirectories) / 8) {
    error = "more data directories than the optional header holds";
    return std::nullopt;
  }
  for (size_t i = 0; i < count; i++) {
    size_t at = opt + kOptDirectories + 8 * i;
    image.directories.push_back({in.U32(at), in.U32(at + 4)});
  }
  size_t table = opt + optionalSize;
  if (!in.Has(table, sectionCount * kSectionHeaderSize)) {
    error = "section table cut short";
    return std::nullopt;
  }
  for (size_t i = 0; i < sectionCount; i++) {
    size_t at = table + i * kSectionHeaderSize;
    PeSection section;
    // A section name fills all 8 bytes with no terminating NUL when it is 8 characters long.
    for (size_t c = 0; c < 8 && file[at + c] != 0; c++) {
      section.name += static_cast<char>(file[at + c]);
    }
    section.virtualSize = in.U32(at + 8);
    section.rva = in.U32(at + 12);
    section.rawSize = in.U32(at + 16);
    section.rawOffset = in.U32(at + 20);
    section.characteristics = in.U32(at + 36);
    // A section with no raw data (zero-fill only) has no span in the file to check.
    if (section.rawSize != 0 && !in.Has(section.rawOffset, section.rawSize)) {
      error = "section " + section.name + " has raw data outside the file";
      return std::nullopt;
    }
    image.sections.push_back(section);
  }
  return image;
}

} // namespace vb
