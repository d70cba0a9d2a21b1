// SPDX-License-Identifier: BSD-2-Clause-Patent
// The symbols of an image: the address of each function and variable by
// name, from the linker map written beside the shipped image or from the ELF
// file that EDK II's build keeps beside each image it makes. The board finds
// the image's patchable settings and the functions it stands in for through
// it, and names the place of a guest fault with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vb {

class LinkerMap {
public:
  // Throws std::runtime_error naming the path if the map cannot be read or
  // lists no symbols.
  static LinkerMap Read(const std::string &path);
  // The same from the symbol table of an ELF file (X.debug beside an image
  // that EDK II's build made as X.efi).
  static LinkerMap ReadElf(const std::string &path);
  // The symbols of the image at `imagePath`: X.debug beside it if there is
  // one, else the linker map X.map.
  static LinkerMap ForImage(const std::string &imagePath);

  // The RVA of a symbol, by its name as written in the map or, for a
  // function of C++ linkage at namespace scope, by its plain name
  // ("CpuPause" for "?CpuPause@@YAXXZ"). nullopt when absent or ambiguous.
  std::optional<uint32_t> Find(const std::string &name) const;

  // "EcCommand+0x1C": the nearest symbol at or below the RVA; "" if none.
  std::string Describe(uint32_t rva) const;

  uint32_t EntryPoint() const { return entry_; }
  // The file the symbols came from.
  const std::string &Source() const { return source_; }

private:
  struct Symbol {
    uint32_t rva;
    std::string name;
  };
  // Orders the symbols and finds the entry point; throws naming `path`.
  void Finish(const std::string &path);

  std::vector<Symbol> symbols_; // by RVA
  uint32_t entry_ = 0;
  std::string source_;
};

// The name a person reads: "EcCommand" for "?EcCommand@@YA_KPEAU...@Z" or
// "_Z9EcCommandP20..."; other names as they are.
std::string PlainSymbolName(const std::string &name);

} // namespace vb
