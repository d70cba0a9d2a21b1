// The driver's host image, loaded afresh for every boot (a new copy of its
// module variables, as a firmware load gives), bound to the board through the
// seam, with its patchable build settings set before its entry runs.
#pragma once

#include <HostSeam.h>
#include <Uefi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vb {

struct ImageSettings {
  uint8_t debugPropertyMask = 0x21;
  std::optional<uint8_t> ecBusMutexId;    // nullopt: as built
  std::optional<uint8_t> ecBusMutexOwner; // nullopt: as built
};

class DriverImage {
public:
  // Throws std::runtime_error naming the path if the image cannot be loaded.
  static std::unique_ptr<DriverImage> Load(const std::string &path, const HOST_SEAM &seam,
                                           const ImageSettings &settings);
  // An image that uses no register, counter or build setting of the board,
  // only the system table it is started with (an application written
  // against the protocols): loaded without the seam.
  static std::unique_ptr<DriverImage> LoadApplication(const std::string &path);
  ~DriverImage();
  DriverImage(const DriverImage &) = delete;
  DriverImage &operator=(const DriverImage &) = delete;
  EFI_STATUS Entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE *system_table);
  // An exported module variable of this copy of the image; nullptr if absent.
  void *Variable(const char *name);
  // Where the image lies in memory: [first, second).
  std::pair<uintptr_t, uintptr_t> AddressRange() const { return range_; }

  // The image next to the running program, or $EC_IMAGE when set.
  static std::string DefaultPath();
  // A file name without a directory names the file next to the running
  // program; a path is taken as it is.
  static std::string BesideProgram(const std::string &name);

  // Puts every writable byte of the image back as it was right after loading
  // (module variables as a fresh load gives them), then binds it to `seam` and
  // applies `settings`: a fresh load without a new object. For a process that
  // boots the same image many times and must keep its code where it is, such
  // as a fuzzer whose coverage tables point into the image.
  void Reset(const HOST_SEAM &seam, const ImageSettings &settings);

private:
  DriverImage() = default;
  static std::unique_ptr<DriverImage> LoadFile(const std::string &path);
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
};

} // namespace vb
