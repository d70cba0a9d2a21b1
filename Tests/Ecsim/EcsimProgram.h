// SPDX-License-Identifier: BSD-2-Clause-Patent
// Runs the ecsim program in-process, through its own entry, and keeps what it
// printed; scenarios are written to a scratch directory.
#pragma once

#include "Ecsim/Ecsim.h"
#include "Image/DriverImage.h"

#include <filesystem>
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
