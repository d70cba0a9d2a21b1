// SPDX-License-Identifier: BSD-2-Clause-Patent
// The package as EDK II reads it: every file that the DEC, the DSC and the
// INF files name exists (EDK II's build reads no header the DEC names, so a
// wrong one would go unnoticed there), and every GUID the DEC declares is the
// one its header defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kPackage = EC_SOURCE_DIR;

std::string Text(const fs::path &path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every match of `pattern`'s first group in `text`.
std::vector<std::string> Matches(const std::string &text, const std::regex &pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

// The package's INF files, wherever they are.
std::vector<fs::path> InfFiles() {
  std::vector<fs::path> infs;
  for (const char *folder : {"Drivers", "Library", "Applications"}) {
    if (!fs::exists(kPackage / folder)) {
      continue;
    }
    for (const auto &entry : fs::recursive_directory_iterator(kPackage / folder)) {
      if (entry.path().extension() == ".inf") {
        infs.push_back(entry.path());
      }
    }
  }
  return infs;
}

TEST(PackageFiles, EveryFileNamedExists) {
  // The DEC names package paths, in its entries and in the comments that say
  // which header holds a GUID.
  const std::string dec = Text(kPackage / "EcPlatformPkg.dec");
  std::vector<std::string> named =
      Matches(dec, std::regex(R"(((?:Include|PrivateInclude)(?:/[\w.]+)*))"));
  // The DSC and the INF files name the package's files from the workspace.
  std::string descriptions = Text(kPackage / "EcPlatformPkg.dsc");
  for (const fs::path &inf : InfFiles()) {
    descriptions += Text(inf);
  }
  for (const std::string &path : Matches(descriptions, std::regex(R"(EcPlatformPkg/([\w./]+))"))) {
    named.push_back(path);
  }
  EXPECT_GT(named.size(), 10u);
  for (const std::string &path : named) {
    EXPECT_TRUE(fs::exists(kPackage / path)) << path;
  }

  // An INF's sources lie beside it.
  for (const fs::path &inf : InfFiles()) {
    const std::string text = Text(inf);
    const size_t start = text.find("[Sources");
    ASSERT_NE(start, std::string::npos) << inf;
    const std::string sources = text.substr(start, text.find("\n[", start) - start);
    for (const std::string &source :
         Matches(sources, std::regex(R"(\n[ \t]+([\w./]+\.(?:cpp|c|h)\b))"))) {
      EXPECT_TRUE(fs::exists(inf.parent_path() / source)) << inf << ": " << source;
    }
  }
}

// The numbers of a GUID written as {0x..., 0x..., 0x..., {0x.., ...}}.
std::vector<unsigned long> GuidNumbers(const std::string &text) {
  std::vector<unsigned long> numbers;
  for (const std::string &number : Matches(text, std::regex(R"(0x([0-9A-Fa-f]+))"))) {
    numbers.push_back(std::stoul(number, nullptr, 16));
  }
  return numbers;
}

TEST(PackageFiles, EveryDeclaredGuidIsTheOneItsHeaderDefines) {
  std::vector<fs::path> headers;
  for (const auto &entry : fs::recursive_directory_iterator(kPackage / "Include")) {
    if (entry.path().extension() == ".h") {
      headers.push_back(entry.path());
    }
  }
  const std::string dec = Text(kPackage / "EcPlatformPkg.dec");
  // [##  Include/...h comment lines] gName = { ... }
  const std::regex declaration(R"(((?:  ##[^\n]*\n)*)  (g\w+)\s*=\s*(\{[^\n]*\}))");
  const std::regex namedHeader(R"(## (Include/[\w/]+\.h))");
  // The macro's lines, continued with a backslash.
  const std::regex guidMacro(R"(#define \w+_GUID((?:[^\n]*\\\n)*[^\n]*))");
  size_t declared = 0;
  for (auto it = std::sregex_iterator(dec.begin(), dec.end(), declaration);
       it != std::sregex_iterator(); ++it, ++declared) {
    const std::string name = (*it)[2];
    SCOPED_TRACE(name);
    std::vector<std::string> declaring;
    for (const fs::path &header : headers) {
      const std::string text = Text(header);
      if (text.find("extern EFI_GUID " + name + ";") == std::string::npos) {
        continue;
      }
      declaring.push_back(fs::relative(header, kPackage).string());
      const std::vector<std::string> macro = Matches(text, guidMacro);
      ASSERT_EQ(macro.size(), 1u) << header;
      EXPECT_EQ(GuidNumbers(macro[0]), GuidNumbers((*it)[3])) << header;
    }
    for (const std::string &header : Matches((*it)[1], namedHeader)) {
      EXPECT_NE(std::find(declaring.begin(), declaring.end(), header), declaring.end())
          << header << " does not declare it";
    }
  }
  EXPECT_GE(declared, 7u);
}

} // namespace
