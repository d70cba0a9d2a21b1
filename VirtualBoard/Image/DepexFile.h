// SPDX-License-Identifier: BSD-2-Clause-Patent
// A driver image's dependency expression, as its build wrote it: the builds
// here write IMAGE.depex beside each image of the driver, from the [Depex] of
// its INF (tools/inf-depex). EDK II's build writes NAME.depex into the
// module's OUTPUT folder, beside the image it keeps there; tools/edk2-build
// copies it beside the image in the folder where EDK II gathers a platform's
// images, as EDK II's build itself copies NAME.debug there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vb {

// The file of the image's dependency expression: IMAGE.depex beside it, or
// for the image in an EDK II module's DEBUG folder, OUTPUT/NAME.depex beside
// that folder; nullopt when there is none.
std::optional<std::string> FindDepexFile(const std::string &imagePath);

// The bytes of that file, read whole and bounded as the image is; nullopt
// when there is none. Throws std::runtime_error naming the file if it cannot
// be read, is not a regular file or is too large.
std::optional<std::vector<uint8_t>> ReadDepexFile(const std::string &imagePath);

// Where ReadDepexFile looks, for a message that says so.
std::string DepexFilePlaces(const std::string &imagePath);

} // namespace vb
