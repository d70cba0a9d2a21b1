// SPDX-License-Identifier: BSD-2-Clause-Patent
// The figures of one benchmark: a JSON document and a short text table, both
// written to the output directory (NAME.json, NAME.txt) and the table printed.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vb {

class BenchReport {
public:
  explicit BenchReport(std::string name) : name_(std::move(name)) {}

  nlohmann::ordered_json &Figures() { return figures_; }
  // One line of the text table (or a note under it).
  void Line(const std::string &text) { lines_.push_back(text); }

  // Writes both files into `directory` (created if missing) and prints the
  // table; false, with a message on standard error, if a file cannot be written.
  bool Write(const std::string &directory) const;

private:
  std::string name_;
  nlohmann::ordered_json figures_ = nlohmann::ordered_json::object();
  std::vector<std::string> lines_;
};

// printf-style formatting into a std::string, for the table's columns.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The output directory: the value of `--out DIR` among the arguments, else build/bench.
std::string OutputDirectory(int argc, char **argv);

} // namespace vb
