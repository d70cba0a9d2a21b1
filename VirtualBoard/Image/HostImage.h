// SPDX-License-Identifier: BSD-2-Clause-Patent
// The driver's host build as an image: a shared object loaded afresh for
// every boot (a new copy of its module variables, as a firmware load gives),
// bound to the board through the seam, with its patchable build settings set
// before its entry runs. Calls into it are plain calls.
#pragma once

#include "Image/DriverImage.h"

#include <HostSeam.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vb {

class HostImage final : public DriverImage {
public:
  // `file` is the image's contents, checked (CheckHostElf). Throws
  // std::runtime_error naming the path if the image cannot be loaded.
  static std::unique_ptr<HostImage> Load(const std::string &path, const std::vector<uint8_t> &file,
                                         Machine &machine, const ImageSettings &settings);
  // An application written against the protocols: it uses no register,
  // counter or build setting of the board, only the system table it is
  // started with, so it is loaded without the seam.
  static std::unique_ptr<HostImage> LoadApplication(const std::string &path,
                                                    const std::vector<uint8_t> &file);
  ~HostImage() override;

  void Reset(Machine &machine, const ImageSettings &settings) override;
  // An exported module variable of this copy of the image.
  void *Variable(const char *name) override;
  std::pair<uintptr_t, uintptr_t> AddressRange() const override { return range_; }

protected:
  EFI_IMAGE_ENTRY_POINT EntryPoint() const override;
  Word Invoke(uintptr_t function, const Word *arguments, size_t count,
              const NativeCall &native) override;

private:
  HostImage() = default;
  static std::unique_ptr<HostImage> LoadFile(const std::string &path,
                                             const std::vector<uint8_t> &file);
  void *Symbol(const std::string &path, const char *name, bool required);
  void Bind(const HOST_SEAM &seam, const ImageSettings &settings);
  // Copies the writable segments (relocated data and zero-fill, not the part
  // made read-only after relocation) for Reset.
  void Snapshot();

  struct Segment {
    uint8_t *start;
    std::vector<uint8_t> bytes;
  };

  int copyFd_ = -1; // the private copy the loader mapped; kept open while loaded
  void *handle_ = nullptr;
  EFI_IMAGE_ENTRY_POINT entry_ = nullptr;
  std::string path_;
  std::vector<Segment> segments_;
  std::pair<uintptr_t, uintptr_t> range_{0, 0};
  bool application_ = false; // no seam, no settings
};

} // namespace vb
