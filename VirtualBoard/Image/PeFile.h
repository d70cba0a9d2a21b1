// SPDX-License-Identifier: BSD-2-Clause-Patent
// The headers of a PE32+ file as a loader needs them: the file header, the
// optional header's layout fields, the data directories and the section
// table, each offset and size checked against the file before it is read.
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
  uint32_t rva = 0;
  uint32_t virtualSize = 0; // 0: as large as its raw data
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
  uint32_t characteristics = 0;
};

struct PeFile {
  static constexpr uint16_t kMachineArm64 = 0xAA64;
  static constexpr uint16_t kMagicPe32Plus = 0x20B;
  static constexpr uint16_t kRelocsStripped = 0x0001;
  // Subsystems of EFI images.
  static constexpr uint16_t kEfiApplication = 10;
  static constexpr uint16_t kEfiBootServiceDriver = 11;
  static constexpr uint16_t kEfiRuntimeDriver = 12;
  // Section characteristics.
  static constexpr uint32_t kExecute = 0x20000000;
  static constexpr uint32_t kRead = 0x40000000;
  static constexpr uint32_t kWrite = 0x80000000;
  // Data directory indices.
  static constexpr size_t kImport = 1;
  static constexpr size_t kBaseRelocation = 5;
  static constexpr size_t kImportAddressTable = 12;
  static constexpr size_t kDelayImport = 13;

  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t magic = 0;
  uint32_t entryPoint = 0;
  uint64_t imageBase = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint16_t subsystem = 0;
  uint16_t dllCharacteristics = 0;
  std::vector<PeDataDirectory> directories;
  std::vector<PeSection> sections;

  PeDataDirectory Directory(size_t index) const {
    return index < directories.size() ? directories[index] : PeDataDirectory{};
  }
};

// True when the file starts as a PE image does ("MZ").
bool LooksLikePe(const std::vector<uint8_t> &file);

// Parses the headers of a PE32+ file; nullopt with `error` saying what is
// wrong when they are not sound (cut short, out of the file, not PE32+).
std::optional<PeFile> ReadPeFile(const std::vector<uint8_t> &file, std::string &error);

} // namespace vb
