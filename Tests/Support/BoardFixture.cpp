// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "BoardFixture.h"

#include "Devices/Pl011.h"
#include "Firmware/FirmwareCore.h"

#include <HostSeam.h>
#include <Library/UefiBootServicesTableLib.h>

namespace vb {

void BindLinkedDriver(Board &board) {
  // Dispatching first means gBS and gST point at tables that already hold the platform's
  // protocols.
  board.DispatchPlatform();
  EcHostSeamBind(&board.machine().Seam());
  board.firmware().MakeActive();
  gST = board.firmware().SystemTable();
  gBS = board.firmware().BootServices();
}

std::string TraceLines(const Trace &trace) {
  std::string lines;
  for (const auto &event : trace.Events()) {
    lines += Trace::Line(event);
    lines += '\n';
  }
  return lines;
}

std::vector<std::string> FaultsOf(const Trace &trace) {
  std::vector<std::string> faults;
  for (const auto &event : trace.OfKind("fault")) {
    faults.push_back(event["what"].get<std::string>());
  }
  return faults;
}

Board &BoardFixture::board() {
  if (!board_) {
    // Built once. Changes to config or options after this first call no longer reach the board.
    board_ = std::make_unique<Board>(config, options);
  }
  return *board_;
}

Status BoardFixture::Boot() {
  Status status = board().Boot();
  // AfterStep runs whatever status the boot returned.
  board().AfterStep();
  return status;
}

std::vector<Event> BoardFixture::Events(const std::string &kind) {
  return board().trace().OfKind(kind);
}

std::string BoardFixture::Console() {
  board().uart().Sync();
  return board().uart().Console();
}

std::vector<std::string> BoardFixture::Faults() {
  return FaultsOf(board().trace());
}

void *BoardFixture::Protocol(const EFI_GUID &guid) {
  // A missing protocol is a non-fatal failure, so the caller still receives nullptr and must not
  // dereference it unchecked.
  void *found = board().firmware().FindProtocol(guid);
  EXPECT_NE(found, nullptr) << "no instance of " << GuidText(guid);
  return found;
}

} // namespace vb
