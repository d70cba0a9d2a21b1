// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "TraceQueries.h"

#include "Devices/Pl011.h"
#include "Firmware/FirmwareCore.h"

namespace vb {

std::vector<Event> EventsSince(Board &board, const std::string &kind, size_t from) {
  std::vector<Event> found;
  const auto &events = board.trace().Events();
  // `from` indexes the whole trace, not the events of one kind. A caller records the trace's size
  // before a step to see only what came after it.
  for (size_t i = from; i < events.size(); i++) {
    if (events[i]["ev"] == kind) {
      found.push_back(events[i]);
    }
  }
  return found;
}

std::vector<std::string> ConsoleLines(Board &board, size_t from) {
  // Settled before the trace is scanned, so the result reflects the UART after settling.
  board.uart().Settle();
  std::vector<std::string> lines;
  for (const auto &event : EventsSince(board, "console", from)) {
    lines.push_back(event["text"]);
  }
  return lines;
}

std::vector<MmioAccess> MmioAccesses(Board &board, size_t from) {
  std::vector<MmioAccess> accesses;
  for (const auto &event : EventsSince(board, "mmio", from)) {
    accesses.push_back(
        {event["op"].get<std::string>()[0],
         std::stoull(event["addr"].get<std::string>(), nullptr, 16),
         static_cast<uint32_t>(std::stoull(event["value"].get<std::string>(), nullptr, 16))});
  }
  return accesses;
}

std::vector<uint32_t> WritesTo(const std::vector<MmioAccess> &accesses, uint64_t addr) {
  std::vector<uint32_t> values;
  for (const auto &access : accesses) {
    // Values come out in trace order; reads and other addresses are skipped.
    if (access.op == 'w' && access.addr == addr) {
      values.push_back(access.value);
    }
  }
  return values;
}

size_t ReadsOf(const std::vector<MmioAccess> &accesses, uint64_t addr) {
  size_t count = 0;
  for (const auto &access : accesses) {
    count += (access.op == 'r' && access.addr == addr) ? 1 : 0;
  }
  return count;
}

} // namespace vb
