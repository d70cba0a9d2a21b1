// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "BenchReport.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace vb {

bool BenchReport::Write(const std::string &directory) const {
  std::error_code error;
  // The error_code overload does not throw. A directory that cannot be made shows up below, when
  // the files fail to open.
  std::filesystem::create_directories(directory, error);
  const std::string base = directory + "/" + name_;
  std::ofstream json(base + ".json");
  json << figures_.dump(2) << '\n';
  std::ofstream text(base + ".txt");
  for (const std::string &line : lines_) {
    text << line << '\n';
    // The table goes to standard output even when the files cannot be written.
    std::cout << line << '\n';
  }
  if (!json || !text) {
    std::cerr << "cannot write " << base << ".json or " << base << ".txt\n";
    return false;
  }
  return true;
}

std::string Format(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char buffer[512];
  // vsnprintf cuts the result to 511 characters and always terminates it.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return buffer;
}

std::string OutputDirectory(int argc, char **argv) {
  // The bound i + 1 < argc ignores a final "--out" that has no value after it, which keeps the
  // default directory.
  for (int i = 1; i + 1 < argc; i++) {
    if (std::string(argv[i]) == "--out") {
      return argv[i + 1];
    }
  }
  return "build/bench";
}

} // namespace vb
