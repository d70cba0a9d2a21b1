// The linker map written beside the shipped image: the address of each
// function and variable by name. The board finds the image's patchable
// settings and the functions it stands in for through it, and names the
// place of a guest fault with it.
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

  // The RVA of a symbol, by its name as written in the map or, for a
  // function of C++ linkage at namespace scope, by its plain name
  // ("CpuPause" for "?CpuPause@@YAXXZ"). nullopt when absent or ambiguous.
  std::optional<uint32_t> Find(const std::string &name) const;

  // "EcCommand+0x1C": the nearest symbol at or below the RVA; "" if none.
  std::string Describe(uint32_t rva) const;

  uint32_t EntryPoint() const { return entry_; }

private:
  struct Symbol {
    uint32_t rva;
    std::string name;
  };
  std::vector<Symbol> symbols_; // by RVA
  uint32_t entry_ = 0;
};

// The name a person reads: "EcCommand" for "?EcCommand@@YA_KPEAU...@Z"; other
// names as they are.
std::string PlainSymbolName(const std::string &name);

} // namespace vb
