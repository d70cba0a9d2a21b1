// SPDX-License-Identifier: BSD-2-Clause-Patent
// Image size: the shipped image's file size, each section's size in the file
// and in memory, and the largest contributors according to the linker map
// (each symbol's size is the distance to the next one in its section).
//
//   ImageSizeBench IMAGE MAP [--out DIR]
#include "BenchReport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace vb {
namespace {

// The image must fit the budget; the aim is where it should get to.
constexpr unsigned long long kBudget = 12 * 1024;
// The image is measured against both the budget and the aim, and each is reported only as met or
// not met. Neither one changes the exit status.
constexpr unsigned long long kAim = 10 * 1024;
// The number of objects and symbols printed. The figures get every object but only this many
// symbols.
constexpr size_t kLargest = 12;

// Filled from one 40-byte section table entry. The name keeps at most 8 bytes and stops at the
// first NUL.
struct Section {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t rawSize = 0;
};

// Size stays 0 until ReadMap derives it from the next symbol's offset.
struct Symbol {
  unsigned section = 0; // 1-based, as the map numbers them
  uint32_t offset = 0;
  std::string name;
  std::string object;
  uint32_t size = 0;
};

// Reads a little-endian value of width bytes. Bytes past the end of the vector count as zero, so a
// truncated file gives a partial value instead of an exception. For example, 0x34 0x12 at width 2
// gives 0x1234.
uint32_t Le(const std::vector<uint8_t> &bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width && at + i < bytes.size(); i++) {
    value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  }
  return value;
}

// The section table, the size of the headers and the file alignment; false if
// this is no PE image.
bool ReadSections(const std::vector<uint8_t> &file, std::vector<Section> &sections,
                  uint32_t &headers, uint32_t &fileAlignment) {
  // A DOS header is 0x40 bytes long and holds the offset of the PE signature at 0x3C.
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') {
    return false;
  }
  const size_t pe = Le(file, 0x3C, 4);
  // The 24 bytes are the 4-byte signature plus the 20-byte COFF header. The optional header starts
  // right after them.
  if (pe + 24 > file.size() || std::memcmp(&file[pe], "PE\0\0", 4) != 0) {
    return false;
  }
  // NumberOfSections sits 6 bytes past the signature and SizeOfOptionalHeader sits 20 bytes past
  // it.
  const size_t count = Le(file, pe + 6, 2);
  const size_t optional = Le(file, pe + 20, 2);
  // FileAlignment and SizeOfHeaders are at the same optional-header offsets in PE32 and PE32+, so
  // the image's bitness does not matter here.
  fileAlignment = Le(file, pe + 24 + 36, 4); // FileAlignment
  headers = Le(file, pe + 24 + 60, 4);       // SizeOfHeaders
  // The section table follows the optional header, whatever that header's declared size.
  const size_t table = pe + 24 + optional;
  for (size_t i = 0; i < count; i++) {
    const size_t at = table + 40 * i;
    // An entry that runs past the file rejects the whole image. Entries already pushed stay in the
    // vector.
    if (at + 40 > file.size()) {
      return false;
    }
    Section section;
    section.name.assign(reinterpret_cast<const char *>(&file[at]),
                        strnlen(reinterpret_cast<const char *>(&file[at]), 8));
    // VirtualSize is at entry offset 8 and SizeOfRawData at 16.
    section.virtualSize = Le(file, at + 8, 4);
    section.rawSize = Le(file, at + 16, 4);
    sections.push_back(section);
  }
  return true;
}

// A readable name: the identifier of a decorated name, "string literal" for
// the compiler's names of strings.
std::string Readable(const std::string &decorated) {
  // The specific prefixes are tested before the generic '?' case, since they also begin with '?'.
  // The map line's \S+ guarantees a non-empty name, so decorated[0] exists.
  if (decorated.rfind("??_C@", 0) == 0) {
    return "string literal";
  }
  if (decorated.rfind("?__invoke@<lambda_", 0) == 0) {
    const size_t scope = decorated.find("??");
    if (scope != std::string::npos) {
      const size_t end = decorated.find("@@", scope);
      return "lambda in " + decorated.substr(scope + 2, end - scope - 2);
    }
    return "lambda at file scope";
  }
  if (decorated.rfind("??$", 0) == 0) {
    return decorated.substr(3, decorated.find('@') - 3) + "<...>";
  }
  if (decorated.rfind("??1", 0) == 0) {
    return "~" + decorated.substr(3, decorated.find('@') - 3);
  }
  if (decorated[0] == '?') {
    // "?EcBlockWrite@@YA_KPEBE@Z" gives "EcBlockWrite". A name without a leading '?' is returned
    // unchanged.
    return decorated.substr(1, decorated.find('@') - 1);
  }
  return decorated;
}

// Lines that do not match the pattern, such as headings and blank lines, are skipped.
std::vector<Symbol> ReadMap(std::istream &map, const std::vector<Section> &sections) {
  // " 0001:00000000       ?EcBlockWrite@@YA_KPEBE@Z  0000000140001000     EcBlockWrite.cpp.obj"
  static const std::regex line(
      R"(^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+(\S+)\s+[0-9a-fA-F]{16}\s+(\S+)\s*$)");
  std::vector<Symbol> symbols;
  std::string text;
  std::smatch match;
  while (std::getline(map, text)) {
    if (std::regex_match(text, match, line)) {
      Symbol symbol;
      symbol.section = static_cast<unsigned>(std::stoul(match[1], nullptr, 16));
      symbol.offset = static_cast<uint32_t>(std::stoul(match[2], nullptr, 16));
      symbol.name = Readable(match[3]);
      symbol.object = match[4];
      symbols.push_back(symbol);
    }
  }
  // Sorting by section and then offset puts each symbol directly before its successor in the same
  // section.
  std::sort(symbols.begin(), symbols.end(), [](const Symbol &a, const Symbol &b) {
    return a.section != b.section ? a.section < b.section : a.offset < b.offset;
  });
  for (size_t i = 0; i < symbols.size(); i++) {
    Symbol &symbol = symbols[i];
    // A section's last symbol ends at that section's in-memory size. A section number outside the
    // table leaves end at 0, and so size 0.
    uint32_t end = 0;
    if (i + 1 < symbols.size() && symbols[i + 1].section == symbol.section) {
      end = symbols[i + 1].offset;
    } else if (symbol.section >= 1 && symbol.section <= sections.size()) {
      end = sections[symbol.section - 1].virtualSize;
    }
    // With offsets 0x10 and 0x40 in one section, the first symbol gets 0x30. Of two symbols at one
    // offset, the one sorted first gets 0.
    symbol.size = end > symbol.offset ? end - symbol.offset : 0;
  }
  return symbols;
}

// Returns the zero-based positional argument, skipping "--out" and the value after it. With "a
// --out d b", position 0 is "a" and position 1 is "b". Returns nullptr when there are too few.
const char *Argument(int argc, char **argv, int position) {
  int seen = 0;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--out") == 0) {
      i++;
      continue;
    }
    if (seen++ == position) {
      return argv[i];
    }
  }
  return nullptr;
}

} // namespace
} // namespace vb

int main(int argc, char **argv) {
  using namespace vb;
  const char *imagePath = Argument(argc, argv, 0);
  const char *mapPath = Argument(argc, argv, 1);
  if (imagePath == nullptr || mapPath == nullptr) {
    std::cerr << "usage: ImageSizeBench IMAGE MAP [--out DIR]\n";
    return 2;
  }
  std::ifstream imageStream(imagePath, std::ios::binary);
  // An unreadable image yields an empty vector, which ReadSections rejects as not a PE image.
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(imageStream), {}};
  std::vector<Section> sections;
  uint32_t headers = 0;
  uint32_t fileAlignment = 0;
  if (!ReadSections(file, sections, headers, fileAlignment)) {
    std::cerr << imagePath << ": not a PE image\n";
    return 1;
  }
  std::ifstream mapStream(mapPath);
  if (!mapStream) {
    std::cerr << mapPath << ": cannot read the linker map\n";
    return 1;
  }
  const std::vector<Symbol> symbols = ReadMap(mapStream, sections);

  BenchReport report("image-size");
  auto &figures = report.Figures();
  figures["image"] = imagePath;
  figures["file_bytes"] = file.size();
  figures["budget_bytes"] = kBudget;
  figures["aim_bytes"] = kAim;
  figures["headers_bytes"] = headers;
  figures["file_alignment"] = fileAlignment;
  report.Line(Format("Image size: %s", imagePath));
  // "Met" means the file size is at most the budget or the aim, in bytes.
  report.Line(Format("  file %zu bytes (%.2f KiB; budget %llu KiB: %s; aim %llu KiB: %s)",
                     file.size(), static_cast<double>(file.size()) / 1024, kBudget / 1024,
                     file.size() <= kBudget ? "met" : "not met", kAim / 1024,
                     file.size() <= kAim ? "met" : "not met"));
  report.Line(Format("  %-8s %10s %10s", "section", "in file", "in memory"));
  // The headers take file space but have no section of their own in memory.
  report.Line(Format("  %-8s %10u %10s", "headers", headers, "-"));
  for (const Section &section : sections) {
    report.Line(
        Format("  %-8s %10u %10u", section.name.c_str(), section.rawSize, section.virtualSize));
    figures["sections"].push_back({{"name", section.name},
                                   {"file_bytes", section.rawSize},
                                   {"memory_bytes", section.virtualSize}});
  }

  // By object file, then the largest symbols.
  std::map<std::string, std::map<unsigned, uint32_t>> byObject;
  // Each object's bytes are summed per section and then totalled over all of its sections.
  for (const Symbol &symbol : symbols) {
    byObject[symbol.object][symbol.section] += symbol.size;
  }
  std::vector<std::pair<std::string, uint32_t>> objects;
  for (const auto &[object, perSection] : byObject) {
    uint32_t total = 0;
    for (const auto &[section, size] : perSection) {
      total += size;
    }
    objects.emplace_back(object, total);
  }
  std::sort(objects.begin(), objects.end(),
            [](const auto &a, const auto &b) { return a.second > b.second; });
  // A link-time optimised image comes from one object: only symbols tell then.
  if (objects.size() > 1) {
    report.Line("  largest objects (all sections, bytes):");
  }
  // Every object goes into the figures. Only the largest kLargest are printed, and none are
  // printed when the map names a single object.
  for (size_t i = 0; i < objects.size(); i++) {
    const auto &[object, total] = objects[i];
    if (i < kLargest && objects.size() > 1) {
      report.Line(Format("    %6u  %s", total, object.c_str()));
    }
    figures["objects"].push_back({{"object", object}, {"bytes", total}});
  }

  // The sort is not stable, so symbols of equal size may come out in any order.
  std::vector<Symbol> largest = symbols;
  std::sort(largest.begin(), largest.end(),
            [](const Symbol &a, const Symbol &b) { return a.size > b.size; });
  report.Line(objects.size() > 1 ? "  largest symbols (bytes):"
                                 : "  largest symbols (bytes; each holds what the link-time "
                                   "optimiser inlined into it):");
  for (size_t i = 0; i < largest.size() && i < kLargest; i++) {
    const Symbol &symbol = largest[i];
    // A section number outside the table shows as "?".
    const std::string section = symbol.section >= 1 && symbol.section <= sections.size()
                                    ? sections[symbol.section - 1].name
                                    : "?";
    report.Line(Format("    %6u  %-7s %-40s %s", symbol.size, section.c_str(), symbol.name.c_str(),
                       symbol.object.c_str()));
    figures["symbols"].push_back({{"symbol", symbol.name},
                                  {"section", section},
                                  {"object", symbol.object},
                                  {"bytes", symbol.size}});
  }
  // This counts every string literal symbol, not only those among the largest.
  uint32_t strings = 0;
  for (const Symbol &symbol : symbols) {
    if (symbol.name == "string literal") {
      strings += symbol.size;
    }
  }
  uint32_t padding = 0;
  for (const Section &section : sections) {
    // The file bytes beyond the in-memory size. With raw 0x400 and virtual 0x3A0 this adds 0x60.
    // The min keeps a section whose virtual size exceeds its raw size at 0 rather than wrapping
    // the unsigned subtraction.
    padding += section.rawSize - std::min(section.rawSize, section.virtualSize);
  }
  figures["section_padding_bytes"] = padding;
  report.Line(Format("  padding of sections to the %u-byte file alignment: %u bytes", fileAlignment,
                     padding));
  figures["string_literal_bytes"] = strings;
  report.Line(Format("  string literals: %u bytes", strings));
  // The exit status is 1 only when the report cannot be written.
  return report.Write(OutputDirectory(argc, argv)) ? 0 : 1;
}
