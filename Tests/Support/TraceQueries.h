// SPDX-License-Identifier: BSD-2-Clause-Patent
// Reading what a board did from its trace: console lines, register accesses
// and events since a point. With BindLinkedDriver (BoardFixture.h), tests call
// the driver routines linked into the program on an un-booted board; module
// variables of that linked copy live as long as the program, so tests that
// need a fresh image boot it.
#pragma once

#include "Board/Board.h"
#include "BoardFixture.h"

#include <string>
#include <vector>

namespace vb {

// Console lines (each with its CR LF) from event `from` of the trace on, once
// the UART has sent what it holds.
std::vector<std::string> ConsoleLines(Board &board, size_t from = 0);

// Register accesses traced with `mmio` from event `from` on.
struct MmioAccess {
  char op; // 'r' or 'w'
  uint64_t addr;
  uint32_t value;
};
std::vector<MmioAccess> MmioAccesses(Board &board, size_t from = 0);
// Values written to one register.
std::vector<uint32_t> WritesTo(const std::vector<MmioAccess> &accesses, uint64_t addr);
size_t ReadsOf(const std::vector<MmioAccess> &accesses, uint64_t addr);

// Events of one kind from event `from` on.
std::vector<Event> EventsSince(Board &board, const std::string &kind, size_t from = 0);

} // namespace vb
