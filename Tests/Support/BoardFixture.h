// SPDX-License-Identifier: BSD-2-Clause-Patent
// Shared test fixtures: a virtual board built from a configuration, booted
// with the host image, and helpers to read what it did.
#pragma once

#include "Board/Board.h"
#include "Core/Trace.h"

#include <Uefi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vb {

// Binds the driver archive linked into the test program to `board`: its seam
// reaches the board's machine and its gBS/gST are the board's tables, so that
// driver routines (I2cProcessRequest, ...) can be called directly on a board
// that was not booted; the platform's drivers are dispatched first.
void BindLinkedDriver(Board &board);

// Every test fails on a `fault` event of any board it built (FaultCheck.cpp);
// a test that provokes faults on purpose, and checks them, calls this first.
void AllowFaults();

// Every event of the trace as JSON lines, as `ecsim run --trace` writes them.
std::string TraceLines(const Trace &trace);

// The `what` of every `fault` event, in order.
std::vector<std::string> FaultsOf(const Trace &trace);

class BoardFixture : public ::testing::Test {
protected:
  // Change before the first Build() or Boot().
  BoardConfig config;
  BoardOptions options;

  // The board, built from `config` on first use.
  Board &board();
  // Powers on: builds the board if needed, loads the image and calls its entry.
  Status Boot();
  // Events of one kind so far.
  std::vector<Event> Events(const std::string &kind);
  // The console text that has left the UART so far.
  std::string Console();
  std::vector<std::string> Faults();
  // The image's protocol, found as a caller would; fails the test if absent.
  void *Protocol(const EFI_GUID &guid);

private:
  std::unique_ptr<Board> board_;
};

} // namespace vb
