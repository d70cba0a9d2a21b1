// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/ElfSymbols.h"

#include "Core/InputFile.h"

#include <cstring>
#include <elf.h>
#include <functional>
#include <stdexcept>

namespace vb {
namespace {

template <class T> bool ReadAt(const std::vector<uint8_t> &file, uint64_t offset, T &value) {
  // The offset is compared before the subtraction, so neither can wrap: a 100-byte file, offset 96
  // and an 8-byte T give 4 < 8 and false.
  if (offset > file.size() || file.size() - offset < sizeof(T)) {
    return false;
  }
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

// Calls `each` with every defined symbol of the file's symbol table of type
// `tableType` (SHT_SYMTAB, or SHT_DYNSYM: what a shared object exports), its
// name and the header of the section it lies in. `described` names the file
// in messages ("the symbol file X").
void ForEachSymbol(
    const std::vector<uint8_t> &file, const std::string &described, uint32_t tableType,
    const std::function<void(const Elf64_Sym &, const std::string &, const Elf64_Shdr &)> &each) {
  auto refuse = [&](const std::string &why) { return std::runtime_error(described + " " + why); };

  // The e_shentsize check lets every section header be read at e_shoff plus its index times
  // sizeof(Elf64_Shdr).
  Elf64_Ehdr header;
  if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    throw refuse("is not a 64-bit little-endian ELF file");
  }
  auto section = [&](uint64_t index) {
    Elf64_Shdr entry;
    // Any index at or past e_shnum, including an sh_link or st_shndx that points nowhere, throws
    // as a damaged section table.
    if (index >= header.e_shnum ||
        !ReadAt(file, header.e_shoff + index * sizeof(Elf64_Shdr), entry)) {
      throw refuse("has a damaged section table");
    }
    return entry;
  };

  // Every table of `tableType` is visited, not only the first; the throw for none comes only after
  // the whole scan.
  bool haveTable = false;
  for (uint32_t i = 0; i < header.e_shnum; i++) {
    const Elf64_Shdr table = section(i);
    if (table.sh_type != tableType) {
      continue;
    }
    haveTable = true;
    const Elf64_Shdr names = section(table.sh_link);
    // The whole string table must lie in the file, so any st_name below sh_size points into bytes
    // that were read.
    if (names.sh_offset > file.size() || file.size() - names.sh_offset < names.sh_size) {
      throw refuse("has a damaged string table");
    }
    const char *text = reinterpret_cast<const char *>(file.data() + names.sh_offset);
    // Trailing bytes shorter than one entry are skipped.
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      if (!ReadAt(file, table.sh_offset + at, symbol) || symbol.st_name >= names.sh_size) {
        throw refuse("has a damaged symbol table");
      }
      // SHN_UNDEF is 0, and SHN_ABS and SHN_COMMON lie at or above SHN_LORESERVE; none of them
      // names a section header that section() could read.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= SHN_LORESERVE) {
        continue; // undefined, absolute or common
      }
      const char *name = text + symbol.st_name;
      // strnlen stops at the table's end, so a name without a terminator is cut there instead of
      // being read past it.
      each(symbol, std::string(name, strnlen(name, names.sh_size - symbol.st_name)),
           section(symbol.st_shndx));
    }
  }
  if (!haveTable) {
    throw refuse("has no symbol table");
  }
}

bool IsMappingSymbol(const std::string &name) {
  return !name.empty() && name[0] == '$';
}

std::vector<uint8_t> ReadSymbolFile(const std::string &path) {
  return ReadInputBytes(path, "a symbol file", kMaxImageBytes);
}

} // namespace

std::vector<ElfSymbol> ReadElfSymbols(const std::string &path) {
  std::vector<ElfSymbol> symbols;
  ForEachSymbol(ReadSymbolFile(path), "the symbol file " + path, SHT_SYMTAB,
                [&](const Elf64_Sym &symbol, const std::string &name, const Elf64_Shdr &) {
                  const int type = ELF64_ST_TYPE(symbol.st_info);
                  // Section and file symbols are dropped by their type, and empty and '$' names go
                  // too; values are kept as the table gives them.
                  if ((type == STT_FUNC || type == STT_OBJECT || type == STT_NOTYPE) &&
                      !name.empty() && !IsMappingSymbol(name)) {
                    symbols.push_back({symbol.st_value, name});
                  }
                });
  return symbols;
}

std::vector<std::pair<uint64_t, uint64_t>> ReadElfFunctionRanges(const std::string &path) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ForEachSymbol(ReadSymbolFile(path), "the symbol file " + path, SHT_SYMTAB,
                [&](const Elf64_Sym &symbol, const std::string &, const Elf64_Shdr &) {
                  // Functions of size 0 give no range; a function at 0x100 of size 0x40 gives
                  // [0x100, 0x140).
                  if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_size != 0) {
                    ranges.push_back({symbol.st_value, symbol.st_value + symbol.st_size});
                  }
                });
  return ranges;
}

bool ElfExports(const std::vector<uint8_t> &file, const std::string &name, const char *symbol) {
  bool found = false;
  // The dynamic table is scanned whole with no early exit; any defined symbol of that name counts,
  // whatever its type or binding.
  ForEachSymbol(file, name, SHT_DYNSYM,
                [&](const Elf64_Sym &, const std::string &each, const Elf64_Shdr &) {
                  found = found || each == symbol;
                });
  return found;
}

} // namespace vb
