// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Session.h"

#include "Core/Hex.h"
#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vb {

namespace {

// The file a path names, so that two spellings of one file compare equal.
std::string Canonical(const std::string &path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// One `--mmio` value: a device by name, an address range "A-B" (both
// included) or a single address.
AddressRange MmioRange(const Machine &machine, const std::string &value) {
  if (std::optional<AddressRange> device = machine.RangeOf(value)) {
    return *device;
  }
  const size_t dash = value.find('-');
  uint64_t first = 0, last = 0;
  const bool range = dash == std::string::npos
                         ? ParseNumberText(value, first) && ((last = first), true)
                         : ParseNumberText(value.substr(0, dash), first) &&
                               ParseNumberText(value.substr(dash + 1), last);
  if (!range || last < first) {
    std::string devices;
    for (const std::string &name : machine.DeviceNames()) {
      devices += (devices.empty() ? "" : ", ") + name;
    }
    throw ScenarioError(
        "--mmio", "expected all, a device (" + devices +
                      ") or an address range such as 0x04070000-0x04070FFF, got \"" + value + "\"");
  }
  return AddressRange{first, last};
}

} // namespace

void CheckOutputPaths(const std::vector<NamedPath> &outputs, const std::vector<NamedPath> &inputs) {
  for (size_t i = 0; i < outputs.size(); i++) {
    const NamedPath &output = outputs[i];
    if (output.path.empty()) {
      continue;
    }
    for (size_t j = i + 1; j < outputs.size(); j++) {
      const NamedPath &other = outputs[j];
      if (other.path.empty()) {
        continue;
      }
      if (output.path == "-" && other.path == "-") {
        throw ScenarioError(other.option,
                            "standard output is taken by " + output.option + "; give a file name");
      }
      if (output.path != "-" && other.path != "-" &&
          Canonical(output.path) == Canonical(other.path)) {
        throw ScenarioError(other.option, output.path + " is written by " + output.option +
                                              " already; give another file");
      }
    }
    for (const NamedPath &input : inputs) {
      if (output.path != "-" && !input.path.empty() &&
          Canonical(output.path) == Canonical(input.path)) {
        throw ScenarioError(output.option, output.path + " is " + input.option +
                                               ", which writing it would overwrite");
      }
    }
  }
}

OutputFile::OutputFile(const std::string &option, const std::string &path,
                       std::ostream &standardOutput)
    : option_(option), path_(path), stream_(&standardOutput) {
  if (path == "-") {
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw ScenarioError(option, path + " is a directory; expected a file to write");
  }
  file_ = std::make_unique<std::ofstream>(path, std::ios::binary);
  if (!*file_) {
    const int reason = errno;
    throw ScenarioError(option, "cannot write " + path + ": " + std::strerror(reason));
  }
  stream_ = file_.get();
}

void OutputFile::Close() {
  errno = 0;
  stream_->flush();
  if (file_) {
    file_->close();
  }
  if (stream_->fail()) {
    const int reason = errno;
    throw ScenarioError(option_,
                        "writing " + (file_ ? path_ : std::string("standard output")) + " failed" +
                            (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
  }
}

Session::Session(const CommonOptions &common, const OutputOptions &outputs,
                 const BoardConfig &config, std::ostream &out, std::ostream &err)
    : people_(&out) {
  if (!common.image.empty() && !std::filesystem::is_regular_file(common.image)) {
    throw ScenarioError("--image", "no image at " + common.image);
  }
  if (!outputs.trace.empty()) {
    trace_ = std::make_unique<OutputFile>("--trace", outputs.trace, out);
  }
  if (!outputs.vcd.empty()) {
    vcd_ = std::make_unique<OutputFile>("--vcd", outputs.vcd, out);
  }
  if ((trace_ && trace_->IsStandardOutput()) || (vcd_ && vcd_->IsStandardOutput())) {
    people_ = &err; // standard output stays the trace's or the waveform's alone
  }
  BoardOptions options;
  options.imagePath = common.image;
  options.counterDelay = common.counterDelay;
  options.mmioTrace = !outputs.mmio.empty();
  options.vcdStream = vcd_ ? &vcd_->stream() : nullptr;
  board_ = std::make_unique<Board>(config, options);
  std::vector<AddressRange> ranges;
  bool all = false;
  for (const std::string &value : outputs.mmio) {
    if (value == "all") {
      all = true;
    } else {
      ranges.push_back(MmioRange(board_->machine(), value));
    }
  }
  board_->machine().TraceMmioOnly(all ? std::vector<AddressRange>{} : ranges);
  if (trace_) {
    std::ostream *trace = &trace_->stream();
    board_->trace().Listen([trace](const Event &event) { *trace << Trace::Line(event) << "\n"; });
  }
  if (!outputs.quiet) {
    report_ = std::make_unique<Report>(*people_);
    report_->Attach(board_->trace());
  }
}

Session::~Session() = default;

void Session::Note(const std::string &text) {
  if (report_) {
    report_->Note(text);
  }
}

void Session::Finish() {
  if (report_) {
    report_->Flush();
  }
  board_.reset(); // closes the waveform
  if (vcd_) {
    vcd_->Close();
  }
  if (trace_) {
    trace_->Close();
  }
}

} // namespace vb
