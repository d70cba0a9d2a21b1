// STUB: replaced by the image loader.
#include "Image/DriverImage.h"

#include <stdexcept>

namespace vb {

std::unique_ptr<DriverImage> DriverImage::Load(const std::string &path, const HOST_SEAM &,
                                               const ImageSettings &) {
  throw std::runtime_error("cannot load " + path);
}
DriverImage::~DriverImage() = default;
EFI_STATUS DriverImage::Entry(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  return EFI_UNSUPPORTED;
}
std::string DriverImage::DefaultPath() {
  return EC_DEFAULT_IMAGE_NAME;
}

} // namespace vb
