// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/LinkerMap.h"

#include "Core/Hex.h"
#include "Image/ElfSymbols.h"
#include "Core/InputFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace vb {
namespace {

// Reads an image's symbols, from the text of a linker map or from an ELF symbol table, as RVAs
// paired with names, and keeps them sorted by RVA so the same list answers lookups by name and by
// address. Read takes its base from the "Preferred load address is" line and subtracts it from
// each symbol line's address; lines met before that line are skipped. Both readers end in Finish,
// which sorts the list and requires _ModuleEntryPoint. Find tries exact names before plain names,
// and Describe names the nearest symbol at or below an address.
bool ParseHex(const std::string &text, uint64_t &value) {
  // At most 16 hex digits, so the shifts below can never carry a digit out of 64 bits.
  if (text.empty() || text.size() > 16) {
    return false;
  }
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) {
      return false;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

// "?Name@@..." or "?Name@?A0x1234@@..." (anonymous namespace): a function or
// variable at namespace scope.
bool AtNamespaceScope(const std::string &name, size_t nameEnd) {
  if (name.compare(nameEnd, 2, "@@") == 0) {
    return true;
  }
  return name.compare(nameEnd, 4, "@?A0") == 0;
}

// "_Z9EcCommandP20...", "_ZL11mEcCommands": a function or variable at
// namespace scope, its name after its length.
std::string ItaniumPlainName(const std::string &name) {
  // Callers pass names longer than 3 characters, so name[2] is always there; "_ZL" marks a name
  // with internal linkage, one character longer before the length.
  size_t at = name[2] == 'L' ? 3 : 2;
  size_t length = 0;
  // Example "_Z9EcCommandP20": the digits "9" give length 9, and substr(3, 9) is "EcCommand".
  const size_t digits = at;
  // The cap stops a long run of digits from overflowing the length.
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && length < 4096) {
    length = length * 10 + static_cast<size_t>(name[at++] - '0');
  }
  // No length digits (such as "_ZN" for a nested name), a zero length or a length past the end:
  // the name is kept as written.
  if (at == digits || length == 0 || name.size() - at < length) {
    return name;
  }
  return name.substr(at, length);
}

} // namespace

std::string PlainSymbolName(const std::string &name) {
  if (name.size() > 3 && name.compare(0, 2, "_Z") == 0) {
    return ItaniumPlainName(name);
  }
  if (name.size() < 2 || name[0] != '?' || name[1] == '?') {
    return name;
  }
  size_t end = name.find('@');
  if (end == std::string::npos || !AtNamespaceScope(name, end)) {
    return name;
  }
  // Example "?CpuPause@@YAXXZ": the first '@' is at 9, so the result is the 8 characters
  // "CpuPause".
  return name.substr(1, end - 1);
}

LinkerMap LinkerMap::Read(const std::string &path) {
  std::istringstream file(ReadInputFile(path, "a linker map", kMaxImageBytes));
  LinkerMap map;
  uint64_t preferredBase = 0;
  bool haveBase = false;
  std::string line;
  while (std::getline(file, line)) {
    const std::string baseLabel = "Preferred load address is ";
    if (size_t at = line.find(baseLabel); at != std::string::npos) {
      std::istringstream rest(line.substr(at + baseLabel.size()));
      std::string text;
      rest >> text;
      // A base that does not parse clears haveBase, so the symbol lines after it are skipped.
      haveBase = ParseHex(text, preferredBase);
      continue;
    }
    // " 0001:00001d30       _ModuleEntryPoint          0000000140002d30     obj"
    std::istringstream fields(line);
    std::string place, name, address;
    // The place is "ssss:oooooooo", 13 characters with the colon at 4, and the address is 16 hex
    // digits.
    if (!(fields >> place >> name >> address) || place.size() != 13 || place[4] != ':' ||
        address.size() != 16) {
      continue;
    }
    uint64_t value = 0;
    // Example: 0x140002d30 with base 0x140000000 gives RVA 0x2d30; addresses below the base, or
    // more than 32 bits above it, are dropped.
    if (!haveBase || !ParseHex(address, value) || value < preferredBase ||
        value - preferredBase > UINT32_MAX) {
      continue;
    }
    map.symbols_.push_back({static_cast<uint32_t>(value - preferredBase), name});
  }
  map.Finish(path);
  return map;
}

LinkerMap LinkerMap::ReadElf(const std::string &path) {
  LinkerMap map;
  for (const ElfSymbol &symbol : ReadElfSymbols(path)) {
    // Symbols whose value does not fit 32 bits are dropped.
    if (symbol.value <= UINT32_MAX) {
      map.symbols_.push_back({static_cast<uint32_t>(symbol.value), symbol.name});
    }
  }
  map.Finish(path);
  return map;
}

LinkerMap LinkerMap::ForImage(const std::string &imagePath) {
  namespace fs = std::filesystem;
  // X.efi becomes X.debug here, and X.map below.
  const fs::path elf = fs::path(imagePath).replace_extension(".debug");
  if (fs::exists(elf)) {
    return ReadElf(elf.string());
  }
  return Read(fs::path(imagePath).replace_extension(".map").string());
}

void LinkerMap::Finish(const std::string &path) {
  source_ = path;
  if (symbols_.empty()) {
    throw std::runtime_error(path + " lists no symbols");
  }
  // The sort is stable, so symbols sharing an RVA keep the file's order, and Describe names the
  // last of them.
  std::stable_sort(symbols_.begin(), symbols_.end(),
                   [](const Symbol &a, const Symbol &b) { return a.rva < b.rva; });
  std::optional<uint32_t> entry = Find("_ModuleEntryPoint");
  if (!entry) {
    throw std::runtime_error(path + " has no _ModuleEntryPoint");
  }
  entry_ = *entry;
}

std::optional<uint32_t> LinkerMap::Find(const std::string &name) const {
  std::optional<uint32_t> found;
  for (const Symbol &symbol : symbols_) {
    if (symbol.name == name) {
      return symbol.rva;
    }
  }
  // Reached only when no name matches exactly; two plain matches at different RVAs give nullopt,
  // while repeats at the same RVA are fine.
  for (const Symbol &symbol : symbols_) {
    if (symbol.name != name && PlainSymbolName(symbol.name) == name) {
      if (found && *found != symbol.rva) {
        return std::nullopt; // overloads: say which
      }
      found = symbol.rva;
    }
  }
  return found;
}

std::string LinkerMap::Describe(uint32_t rva) const {
  auto after = std::upper_bound(symbols_.begin(), symbols_.end(), rva,
                                [](uint32_t value, const Symbol &s) { return value < s.rva; });
  // An RVA below the first symbol has no symbol to name.
  if (after == symbols_.begin()) {
    return "";
  }
  const Symbol &symbol = *std::prev(after);
  const std::string name = PlainSymbolName(symbol.name);
  // Example: RVA 0x2d4c with the nearest symbol at 0x2d30 gives an offset of 0x1C after "+".
  return rva == symbol.rva ? name : name + "+" + Hex(rva - symbol.rva, 1);
}

} // namespace vb
