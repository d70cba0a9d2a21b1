// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/HostElf.h"

#include "Image/ElfSymbols.h"

#include <cstring>
#include <elf.h>
#include <stdexcept>

namespace vb {
namespace {

#if defined(__x86_64__)
// The e_machine an image must carry, fixed at compile time by the architecture this program is
// built for, so an image for any other machine is refused.
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#elif defined(__riscv)
constexpr uint16_t kHostMachine = EM_RISCV;
#else
#error "the host build's machine is not named here"
#endif

// Names a machine for refusal messages; a value not listed falls back to its number.
std::string MachineName(uint16_t machine) {
  switch (machine) {
  case EM_X86_64:
    return "x86-64";
  case EM_386:
    return "x86";
  case EM_AARCH64:
    return "AArch64";
  case EM_ARM:
    return "32-bit Arm";
  case EM_RISCV:
    return "RISC-V";
  default:
    return "machine " + std::to_string(machine);
  }
}

// Whether `count` entries of `size` bytes from `offset` lie within the file.
bool Within(const std::vector<uint8_t> &file, uint64_t offset, uint64_t count, uint64_t size) {
  // Dividing the remaining bytes by size, rather than multiplying count by size, keeps a huge
  // count from overflowing, and offset is tested first so the subtraction cannot wrap. For a
  // 100-byte file, offset 64 and size 56: (100 - 64) / 56 is 0, so even one entry fails.
  return offset <= file.size() && (size == 0 || count <= (file.size() - offset) / size);
}

} // namespace

bool LooksLikeElf(const std::vector<uint8_t> &file) {
  // Only the magic bytes are compared; everything else is left to CheckHostElf.
  return file.size() >= SELFMAG && std::memcmp(file.data(), ELFMAG, SELFMAG) == 0;
}

void CheckHostElf(const std::vector<uint8_t> &file, const std::string &intro, ImageKind kind) {
  // Every refusal throws with intro as prefix, so the first failed check ends the whole check.
  auto refuse = [&](const std::string &why) { throw std::runtime_error(intro + ": " + why); };
  Elf64_Ehdr header{};
  if (file.size() < sizeof header) {
    refuse("an ELF file cut short (" + std::to_string(file.size()) + " bytes)");
  }
  // Copied out rather than cast in place, so the file's buffer need not be aligned for the header.
  std::memcpy(&header, file.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    refuse("a 32-bit or big-endian ELF file; the host build is a 64-bit little-endian one");
  }
  if (header.e_machine != kHostMachine) {
    refuse("an ELF file for " + MachineName(header.e_machine) + ", not for this machine (" +
           MachineName(kHostMachine) +
           "); give the host build, or the PE32+ image to run it under emulation");
  }
  if (header.e_type != ET_DYN) {
    refuse(std::string("an ELF ") + (header.e_type == ET_EXEC ? "program" : "file") +
           ", not a shared object (the host build)");
  }
  // Headers are read at sizeof(Elf64_Phdr) strides, so the recorded entry size must match exactly;
  // an object with no program headers is refused.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
      !Within(file, header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr))) {
    refuse("its program headers lie outside the file (cut short?)");
  }
  // Section headers are optional and checked only when some are recorded.
  if (header.e_shnum != 0 && (header.e_shentsize != sizeof(Elf64_Shdr) ||
                              !Within(file, header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr)))) {
    refuse("its section headers lie outside the file (cut short?)");
  }
  for (size_t i = 0; i < header.e_phnum; i++) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    // Only loaded segments are checked; a size of 1 makes Within a plain byte-range test.
    if (segment.p_type == PT_LOAD && (!Within(file, segment.p_offset, segment.p_filesz, 1) ||
                                      segment.p_filesz > segment.p_memsz)) {
      refuse("its loaded segment " + std::to_string(i) + " lies outside the file (cut short?)");
    }
  }
  // The EcHostSeamBind export alone tells a driver from an application, and the requested kind
  // must agree with it both ways.
  const bool driver = ElfExports(file, intro + ":", "EcHostSeamBind");
  if (kind == ImageKind::Driver && !driver) {
    refuse("an application, not a driver: it does not take the board's register seam "
           "(EcHostSeamBind)");
  }
  if (kind == ImageKind::Application && driver) {
    refuse("a driver, not an application: it takes the board's register seam (EcHostSeamBind); "
           "start_image starts applications, and the driver is the board's --image");
  }
}

} // namespace vb
