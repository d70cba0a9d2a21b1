// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Image/HostImage.h"

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vb {
namespace {

// The file's contents in an anonymous memory file: the loader treats each
// copy as a new object, so even a second load while the first is open gets
// its own module variables; and it maps the bytes that were checked.
int PrivateCopy(const std::vector<uint8_t> &file) {
  int copy = memfd_create("EcPlatformDxe", MFD_CLOEXEC);
  for (size_t done = 0; copy >= 0 && done < file.size();) {
    const ssize_t put = write(copy, file.data() + done, file.size() - done);
    if (put <= 0) {
      close(copy);
      copy = -1;
    } else {
      done += static_cast<size_t>(put);
    }
  }
  return copy;
}

// Copies that see the image's memory as it is: the gaps between its variables
// are poisoned under AddressSanitizer, and a reset must restore them along with
// everything else. A word at a time where the target is aligned; the stores are
// volatile so that the loop never becomes a (checked) call to memcpy.
__attribute__((no_sanitize_address)) void CopyRaw(uint8_t *to, const uint8_t *from, size_t count) {
  volatile uint8_t *target = to;
  size_t i = 0;
  for (; i < count && reinterpret_cast<uintptr_t>(to + i) % sizeof(uint64_t) != 0; i++) {
    target[i] = from[i];
  }
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    __builtin_memcpy(&word, from + i, sizeof word); // a plain load: the source may be unaligned
    *reinterpret_cast<volatile uint64_t *>(to + i) = word;
  }
  for (; i < count; i++) {
    target[i] = from[i];
  }
}

struct SegmentSearch {
  ElfW(Addr) base;
  const char *name;
  std::vector<std::pair<uint8_t *, size_t>> writable;
  bool found = false;
  uintptr_t start = UINTPTR_MAX, end = 0; // every loaded segment
};

} // namespace

std::unique_ptr<HostImage> HostImage::Load(const std::string &path,
                                           const std::vector<uint8_t> &file, Machine &machine,
                                           const ImageSettings &settings) {
  std::unique_ptr<HostImage> image = LoadFile(path, file);
  image->Bind(machine.Seam(), settings);
  return image;
}

std::unique_ptr<HostImage> HostImage::LoadApplication(const std::string &path,
                                                      const std::vector<uint8_t> &file) {
  std::unique_ptr<HostImage> image = LoadFile(path, file);
  image->application_ = true;
  return image;
}

std::unique_ptr<HostImage> HostImage::LoadFile(const std::string &path,
                                               const std::vector<uint8_t> &file) {
  std::unique_ptr<HostImage> image(new HostImage());
  image->copyFd_ = PrivateCopy(file);
  if (image->copyFd_ < 0) {
    throw std::runtime_error("cannot load the image " + path + ": no memory file for its copy");
  }
  std::string copyPath = "/proc/self/fd/" + std::to_string(image->copyFd_);
  image->handle_ = dlopen(copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (image->handle_ == nullptr) {
    // The loader names the private copy; the user named the file.
    const char *error = dlerror();
    std::string why = error != nullptr ? error : "unknown loader error";
    for (size_t at = why.find(copyPath); at != std::string::npos; at = why.find(copyPath)) {
      why.replace(at, copyPath.size(), path);
    }
    throw std::runtime_error("cannot load the image " + path + ": " + why);
  }
  image->path_ = path;
  image->entry_ =
      reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(image->Symbol(path, "_ModuleEntryPoint", true));
  image->Snapshot();
  return image;
}

void HostImage::Snapshot() {
  struct link_map *map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    throw std::runtime_error("driver image " + path_ + ": no link map");
  }
  SegmentSearch search{map->l_addr, map->l_name, {}};
  dl_iterate_phdr(
      [](struct dl_phdr_info *info, size_t, void *data) {
        auto &search = *static_cast<SegmentSearch *>(data);
        if (info->dlpi_addr != search.base || info->dlpi_name == nullptr ||
            std::string(info->dlpi_name) != search.name) {
          return 0;
        }
        search.found = true;
        ElfW(Addr) relroStart = 0, relroEnd = 0;
        for (int i = 0; i < info->dlpi_phnum; i++) {
          const ElfW(Phdr) &header = info->dlpi_phdr[i];
          if (header.p_type == PT_GNU_RELRO) {
            relroStart = header.p_vaddr;
            relroEnd = header.p_vaddr + header.p_memsz;
          }
        }
        for (int i = 0; i < info->dlpi_phnum; i++) {
          const ElfW(Phdr) &header = info->dlpi_phdr[i];
          if (header.p_type == PT_LOAD) {
            search.start = std::min<uintptr_t>(search.start, info->dlpi_addr + header.p_vaddr);
            search.end =
                std::max<uintptr_t>(search.end, info->dlpi_addr + header.p_vaddr + header.p_memsz);
          }
          if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0) {
            continue;
          }
          ElfW(Addr) start = header.p_vaddr, end = header.p_vaddr + header.p_memsz;
          // The read-only-after-relocation part never changes and may not be written.
          if (relroStart < end && relroEnd > start) {
            if (relroStart > start) {
              search.writable.push_back(
                  {reinterpret_cast<uint8_t *>(info->dlpi_addr + start), relroStart - start});
            }
            start = relroEnd > start ? relroEnd : start;
          }
          if (end > start) {
            search.writable.push_back(
                {reinterpret_cast<uint8_t *>(info->dlpi_addr + start), end - start});
          }
        }
        return 1;
      },
      &search);
  if (!search.found) {
    throw std::runtime_error("driver image " + path_ + ": its segments were not found");
  }
  range_ = {search.start, search.end};
  for (auto &[start, size] : search.writable) {
    Segment segment{start, std::vector<uint8_t>(size)};
    CopyRaw(segment.bytes.data(), start, size);
    segments_.push_back(std::move(segment));
  }
}

void HostImage::Reset(Machine &machine, const ImageSettings &settings) {
  for (Segment &segment : segments_) {
    CopyRaw(segment.start, segment.bytes.data(), segment.bytes.size());
  }
  if (!application_) {
    Bind(machine.Seam(), settings);
  }
}

void HostImage::Bind(const HOST_SEAM &seam, const ImageSettings &settings) {
  const std::string &path = path_;
  auto bind = reinterpret_cast<EC_HOST_SEAM_BIND>(Symbol(path, "EcHostSeamBind", true));
  bind(&seam);

  // The settings a patch tool would set in a built image.
  *static_cast<uint8_t *>(Symbol(path, "_gPcd_BinaryPatch_PcdDebugPropertyMask", true)) =
      settings.debugPropertyMask;
  if (settings.ecBusMutexId) {
    *static_cast<uint8_t *>(Symbol(path, "_gPcd_BinaryPatch_PcdEcBusMutexId", true)) =
        *settings.ecBusMutexId;
  }
  if (settings.ecBusMutexOwner) {
    *static_cast<uint8_t *>(Symbol(path, "_gPcd_BinaryPatch_PcdEcBusMutexOwner", true)) =
        *settings.ecBusMutexOwner;
  }
}

void *HostImage::Symbol(const std::string &path, const char *name, bool required) {
  dlerror();
  void *address = dlsym(handle_, name);
  if (address == nullptr && required) {
    const char *why = dlerror();
    throw std::runtime_error("driver image " + path + " has no " + name + ": " +
                             (why != nullptr ? why : "not exported"));
  }
  return address;
}

HostImage::~HostImage() {
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
  if (copyFd_ >= 0) {
    close(copyFd_);
  }
}

void *HostImage::Variable(const char *name) {
  return dlsym(handle_, name);
}

EFI_IMAGE_ENTRY_POINT HostImage::EntryPoint() const {
  return entry_;
}

Word HostImage::Invoke(uintptr_t, const Word *, size_t, const NativeCall &native) {
  return native.run(native.context);
}

} // namespace vb
