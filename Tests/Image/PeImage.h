// Just enough of a PE/COFF reader to check the shipped image's headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vb {

struct PeDataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct PeSection {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;

  static constexpr uint32_t kExecute = 0x20000000;
  static constexpr uint32_t kWrite = 0x80000000;
};

struct PeImage {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t magic = 0;
  uint32_t entryPoint = 0;
  uint32_t sectionAlignment = 0;
  uint16_t subsystem = 0;
  uint16_t dllCharacteristics = 0;
  std::vector<PeDataDirectory> directories;
  std::vector<PeSection> sections;

  // Data directory indices.
  static constexpr size_t kImport = 1;
  static constexpr size_t kBaseRelocation = 5;
  static constexpr size_t kImportAddressTable = 12;
  static constexpr size_t kDelayImport = 13;

  PeDataDirectory Directory(size_t index) const {
    return index < directories.size() ? directories[index] : PeDataDirectory{};
  }
};

// Parses the headers of a PE32+ file; an error message if they are not sound.
std::optional<PeImage> ReadPeImage(const std::vector<uint8_t> &file, std::string &error);

} // namespace vb
