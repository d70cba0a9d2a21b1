#include "Image/DriverImage.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vb {
namespace {

// Copies the file into an anonymous memory file: the loader treats each copy
// as a new object, so even a second load while the first is open gets its
// own module variables.
int PrivateCopy(const std::string &path) {
  int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    return -1;
  }
  int copy = memfd_create("EcPlatformDxe", MFD_CLOEXEC);
  bool ok = copy >= 0;
  char block[1 << 16];
  while (ok) {
    ssize_t got = read(source, block, sizeof block);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t put = write(copy, block + done, static_cast<size_t>(got - done));
      ok = put > 0;
      done += put;
    }
  }
  close(source);
  if (!ok && copy >= 0) {
    close(copy);
    copy = -1;
  }
  return copy;
}

} // namespace

std::unique_ptr<DriverImage> DriverImage::Load(const std::string &path, const HOST_SEAM &seam,
                                               const ImageSettings &settings) {
  std::unique_ptr<DriverImage> image(new DriverImage());
  image->copyFd_ = PrivateCopy(path);
  if (image->copyFd_ < 0) {
    throw std::runtime_error("cannot load the driver image " + path + ": cannot read the file");
  }
  std::string copyPath = "/proc/self/fd/" + std::to_string(image->copyFd_);
  image->handle_ = dlopen(copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (image->handle_ == nullptr) {
    const char *why = dlerror();
    throw std::runtime_error("cannot load the driver image " + path + ": " +
                             (why != nullptr ? why : "unknown loader error"));
  }
  auto bind = reinterpret_cast<EC_HOST_SEAM_BIND>(image->Symbol(path, "EcHostSeamBind", true));
  image->entry_ =
      reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(image->Symbol(path, "_ModuleEntryPoint", true));
  bind(&seam);

  // The settings a patch tool would set in a built image.
  *static_cast<uint8_t *>(image->Symbol(path, "PcdDebugPropertyMask", true)) =
      settings.debugPropertyMask;
  if (settings.ecBusMutexId) {
    *static_cast<uint8_t *>(image->Symbol(path, "PcdEcBusMutexId", true)) = *settings.ecBusMutexId;
  }
  if (settings.ecBusMutexOwner) {
    *static_cast<uint8_t *>(image->Symbol(path, "PcdEcBusMutexOwner", true)) =
        *settings.ecBusMutexOwner;
  }
  return image;
}

void *DriverImage::Symbol(const std::string &path, const char *name, bool required) {
  dlerror();
  void *address = dlsym(handle_, name);
  if (address == nullptr && required) {
    const char *why = dlerror();
    throw std::runtime_error("driver image " + path + " has no " + name + ": " +
                             (why != nullptr ? why : "not exported"));
  }
  return address;
}

DriverImage::~DriverImage() {
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
  if (copyFd_ >= 0) {
    close(copyFd_);
  }
}

void *DriverImage::Variable(const char *name) {
  return dlsym(handle_, name);
}

EFI_STATUS DriverImage::Entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE *system_table) {
  return entry_(image_handle, system_table);
}

std::string DriverImage::DefaultPath() {
  if (const char *fromEnvironment = std::getenv("EC_IMAGE")) {
    if (*fromEnvironment != '\0') {
      return fromEnvironment;
    }
  }
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return EC_DEFAULT_IMAGE_NAME;
  }
  std::string program(self, static_cast<size_t>(length));
  size_t slash = program.rfind('/');
  return program.substr(0, slash + 1) + EC_DEFAULT_IMAGE_NAME;
}

} // namespace vb
