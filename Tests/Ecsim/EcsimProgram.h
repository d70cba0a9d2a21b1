// SPDX-License-Identifier: BSD-2-Clause-Patent
// Runs the ecsim program in-process, through its own entry, and keeps what it
// printed; scenarios are written to a scratch directory.
#pragma once

#include "Ecsim/Ecsim.h"
#include "Image/DriverImage.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vb {

struct EcsimResult {
  int status;
  std::string out;
  std::string err;
};

// Whether the driver image the board loads by default is the host build (an
// application built for the host can call it directly) rather than the
// shipped image under emulation.
inline bool DriverIsHostBuild() {
  std::ifstream image(DriverImage::DefaultPath(), std::ios::binary);
  char magic[4] = {};
  image.read(magic, sizeof magic);
  return std::string(magic, sizeof magic) == "\x7F"
                                             "ELF";
}

// Every example that runs on the default image: a scenario that starts an
// application built for the host runs beside the host image only.
inline std::vector<std::string> RunnableExamples() {
  std::vector<std::string> paths;
  for (const auto &entry :
       std::filesystem::directory_iterator(std::string(EC_SOURCE_DIR) + "/examples")) {
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    if (text.find("\"start_image\"") == std::string::npos || DriverIsHostBuild()) {
      paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

inline EcsimResult Ecsim(const std::vector<std::string> &args) {
  std::ostringstream out, err;
  const int status = EcsimMain(args, out, err);
  return {status, out.str(), err.str()};
}

// A file in a fresh scratch directory, removed with the object.
class ScratchFile {
public:
  explicit ScratchFile(const std::string &name, const std::string &content = "") {
    dir_ = std::filesystem::temp_directory_path() /
           ("ecsim-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
    if (!content.empty()) {
      std::ofstream(path_, std::ios::binary) << content;
    }
  }
  ~ScratchFile() { std::filesystem::remove_all(dir_); }
  const std::string &path() const { return path_; }
  std::string Read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
  std::string path_;
};

} // namespace vb
