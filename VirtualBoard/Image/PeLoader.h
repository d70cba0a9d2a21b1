// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shipped image placed in memory as firmware places it: every section at
// its RVA, zero-filled past its raw data, and the image relocated to where it
// now lies with its DIR64 base relocations. What this board cannot load the
// way firmware would (another machine, another kind of relocation, functions
// imported from other images) is refused.
#pragma once

#include "Image/PeFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vb {

constexpr uint64_t kPageSize = 0x1000;

class LoadedPe {
public:
  // Throws std::runtime_error naming `path` and what was refused.
  static std::unique_ptr<LoadedPe> Load(const std::string &path, const std::vector<uint8_t> &file);
  ~LoadedPe();
  LoadedPe(const LoadedPe &) = delete;
  LoadedPe &operator=(const LoadedPe &) = delete;

  uint8_t *base() const { return base_; }
  // Whole pages, headers to the last section.
  uint64_t size() const { return size_; }
  uint32_t entryPoint() const { return entryPoint_; }
  // Where the linker meant the image to lie, as its map gives addresses.
  uint64_t preferredBase() const { return preferredBase_; }
  bool Contains(uint64_t address) const {
    return address - reinterpret_cast<uintptr_t>(base_) < size_;
  }

  // What each page of the image may be used for: the union of the sections
  // on it (sections aligned to less than a page share pages); the headers
  // and the gaps between sections are read-only.
  struct Pages {
    uint64_t rva;
    uint64_t size;
    bool write;
    bool execute;
  };
  const std::vector<Pages> &pages() const { return pages_; }

private:
  LoadedPe() = default;

  uint8_t *base_ = nullptr;
  uint64_t size_ = 0;
  uint32_t entryPoint_ = 0;
  uint64_t preferredBase_ = 0;
  std::vector<Pages> pages_;
};

} // namespace vb
