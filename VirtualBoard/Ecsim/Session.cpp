// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Ecsim/Session.h"

#include "Core/Hex.h"
#include "Ecsim/RunFiles.h"
#include "Scenario/JsonField.h"
#include "Scenario/Scenario.h"

namespace vb {

namespace {

// One `--mmio` value: a device by name, an address range "A-B" (both
// included) or a single address.
AddressRange MmioRange(const Machine &machine, const std::string &value) {
  // Sets up one run and ends it. It opens the trace and waveform outputs, builds the Board around
  // them, and limits memory-mapped I/O tracing to the --mmio values. It then connects a trace-file
  // writer and, unless quiet, a readable Report to the board's trace. When either output is
  // standard output, the report goes to the error stream instead. Finish must end the run: it
  // flushes the report, destroys the board so the waveform is complete, and then closes the
  // waveform and trace files, which puts them in place.
  if (std::optional<AddressRange> device = machine.RangeOf(value)) {
    return *device;
  }
  const size_t dash = value.find('-');
  uint64_t first = 0, last = 0;
  // A value without a dash is a single address used as both first and last, so 0x10 gives
  // 0x10-0x10; the comma expression assigns last and keeps the parse result.
  const bool range = dash == std::string::npos
                         ? ParseNumberText(value, first) && ((last = first), true)
                         : ParseNumberText(value.substr(0, dash), first) &&
                               ParseNumberText(value.substr(dash + 1), last);
  // A failed parse, or a reversed range such as 0x20-0x10, is refused with the device names
  // listed.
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

Session::Session(const CommonOptions &common, const OutputOptions &outputs,
                 const BoardConfig &config, std::ostream &out, std::ostream &err)
    : people_(&out) {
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
  // With all given, an empty list is passed instead of the named ranges.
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
  // The waveform file is closed only after the board is gone, so what the board writes when it is
  // destroyed reaches the file before the rename.
  if (vcd_) {
    vcd_->Close();
  }
  if (trace_) {
    trace_->Close();
  }
}

} // namespace vb
