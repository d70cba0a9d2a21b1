// SPDX-License-Identifier: BSD-2-Clause-Patent
// The files of a run. Every input (scenarios, board files, the driver image
// and its symbols, the applications a scenario starts) is known by its
// identity, so that no output can be one of them or another output, whatever
// path names it. Outputs are opened only once every input has been read and
// checked, and written to a temporary file beside their target, which
// replaces it only when the run has written everything: a run that fails
// leaves every file as it was.
#pragma once

#include "Ecsim/Session.h"

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vb {

struct Step;

// A file named by an option, or found for it, for the checks below.
struct NamedPath {
  std::string option; // "--trace", "the image"
  std::string path;   // "-": standard output (or input); "": none
};

// The driver image the run loads (--image, else $EC_IMAGE, else the host
// image beside the program) with the files its load reads, checked as the
// load will check them; ScenarioError naming where the image came from.
std::vector<NamedPath> ImageInputs(const CommonOptions &common);

// The applications `steps` start, found beside the driver image at
// `driverPath` and each checked as one; ScenarioError naming the step.
std::vector<NamedPath> ApplicationInputs(const std::vector<Step> &steps,
                                         const std::string &driverPath);

// "-", or a name of the file standard output writes (/dev/stdout): written
// to the standard output stream itself.
bool WritesStandardOutput(const std::string &path);

// Refuses (ScenarioError) two outputs on one file or both on standard
// output, and an output that is one of the inputs (it would be overwritten).
void CheckOutputPaths(const std::vector<NamedPath> &outputs, const std::vector<NamedPath> &inputs);

// Writes `path`, or standard output for "-". A file is written to a
// temporary file beside it (links followed), which takes its place on
// Close(); a device or a pipe is written as it goes. ScenarioError naming
// `option` when it cannot be written.
class OutputFile {
public:
  OutputFile(const std::string &option, const std::string &path, std::ostream &standardOutput);
  // Without Close(): the temporary file goes, the target stays as it was.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  std::ostream &stream() { return *stream_; }
  bool IsStandardOutput() const { return file_ == nullptr; }
  // Flushes and puts the file in place; ScenarioError when anything could
  // not be written (the target then stays as it was).
  void Close();

private:
  std::string option_;
  std::string path_;      // as given
  std::string target_;    // links followed
  std::string temporary_; // beside the target; "" when written directly
  std::unique_ptr<std::ofstream> file_;
  std::ostream *stream_;
};

} // namespace vb
