// SPDX-License-Identifier: BSD-2-Clause-Patent
// The symbol table of an ELF file: what EDK II's build keeps beside each
// image it makes (X.debug beside X.efi), the image before its conversion to
// PE. That build links at address 0 and the conversion keeps each section
// at its address, so a symbol's value is its RVA in the image.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vb {

struct ElfSymbol {
  uint64_t value;
  std::string name;
};

// The named functions, variables and labels of a 64-bit little-endian ELF
// file, without the section, file and mapping symbols ($x, $d). Throws
// std::runtime_error naming the path if the file cannot be read or is not
// such a file with a symbol table.
std::vector<ElfSymbol> ReadElfSymbols(const std::string &path);

// The address ranges [first, second) of the functions the file defines with
// their size, which every compiled function has: where the instructions lie
// in a section that holds constants too. Throws as ReadElfSymbols does.
std::vector<std::pair<uint64_t, uint64_t>> ReadElfFunctionRanges(const std::string &path);

// Whether the ELF file `file` exports `symbol` (defines it in its dynamic
// symbol table). Throws std::runtime_error starting with `name` ("the driver
// image X") if its tables are damaged or it has none.
bool ElfExports(const std::vector<uint8_t> &file, const std::string &name, const char *symbol);

} // namespace vb
