// SPDX-License-Identifier: BSD-2-Clause-Patent
// The AArch64 images of the driver that the image and differential tests
// take: the shipped one, and those that EDK II's build made of the package
// (tools/edk2-build names them in EC_EDK2_IMAGES, separated by colons).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vb {

// `shipped` first, then each image that EC_EDK2_IMAGES names.
std::vector<std::string> Aarch64Images(const std::string &shipped);

// The test name for one of them: "Shipped" for the first, else the EDK II
// build's folder and the place in the list ("RELEASE_CLANGDWARF_1").
std::string Aarch64ImageName(const testing::TestParamInfo<std::string> &info);

} // namespace vb
