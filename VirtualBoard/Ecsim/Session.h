// SPDX-License-Identifier: BSD-2-Clause-Patent
// A board wired to the outputs the user asked for: the trace, the waveform,
// the register accesses traced, the report for people. Every output is
// opened before the board powers on (RunFiles.h), and after the run nothing
// is lost silently: an output that could not be written whole is an error.
#pragma once

#include "Board/Board.h"
#include "Ecsim/Report.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vb {

// What every command takes.
struct CommonOptions {
  std::string image;         // "": the host image next to the program
  bool counterDelay = false; // the emulated image's own delay loop, not the board's delays
};

// Where a run is written; `-` is standard output.
struct OutputOptions {
  std::string trace;
  std::string vcd;
  std::vector<std::string> mmio; // "all", device names ("i2c6"), ranges ("0x04070000-0x04070FFF")
  std::string board;             // JSON text or @file (boot and cmd)
  bool quiet = false;
};

class OutputFile;

class Session {
public:
  Session(const CommonOptions &common, const OutputOptions &outputs, const BoardConfig &config,
          std::ostream &out, std::ostream &err);
  ~Session();

  Board &board() { return *board_; }
  // Where lines for people go: standard output, or standard error when the
  // trace or the waveform takes standard output.
  std::ostream &people() { return *people_; }
  // A line of the program's own, in order with the report (none when quiet).
  void Note(const std::string &text);
  // The board is done: the waveform is closed, every output flushed and
  // checked (ScenarioError when one could not be written whole).
  void Finish();

private:
  std::unique_ptr<OutputFile> trace_;
  std::unique_ptr<OutputFile> vcd_;
  std::unique_ptr<Board> board_;
  std::unique_ptr<Report> report_;
  std::ostream *people_;
};

} // namespace vb
