// A small firmware core with UEFI semantics for the boot services the driver
// uses: pool with accounting and failure injection, events with the
// ExitBootServices group, TPL raise/restore with rule checks, and the handle
// and protocol database. Every other member of the table reports a `fault`.
// Stricter than common firmware where the UEFI rules are clear: pool used from
// an ExitBootServices notification, and any boot service called after
// ExitBootServices has returned, are `fault` events.
#pragma once

#include "Board/BoardConfig.h"
#include "Core/Machine.h"

#include <Uefi.h>

#include <functional>
#include <string>

namespace vb {

class FirmwareCore {
public:
  FirmwareCore(Machine &machine, const BoardConfig &config);
  ~FirmwareCore();
  FirmwareCore(const FirmwareCore &) = delete;
  FirmwareCore &operator=(const FirmwareCore &) = delete;

  EFI_SYSTEM_TABLE *SystemTable();
  EFI_BOOT_SERVICES *BootServices();

  // The board's own set-up (no `install` event). handle nullptr: a new handle.
  EFI_HANDLE InstallBoardProtocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
  // What InstallProtocolInterface returns when the image installs on this handle.
  void SetInstallStatus(EFI_HANDLE handle, Status status);
  // A handle's number in creation order, from 1, as the trace shows it.
  uint64_t HandleNumber(EFI_HANDLE handle) const;
  void *FindProtocol(const EFI_GUID &guid) const; // first instance, or nullptr
  // Called whenever the image's LocateProtocol finds no instance of a protocol.
  void OnLocateMiss(std::function<void(const EFI_GUID &)> listener);

  // Signals the ExitBootServices event group: notifications run in TPL order
  // (higher first), in creation order within a level. `during` runs as the
  // notification of another driver registered at TPL_CALLBACK after the image's.
  void ExitBootServices(const std::function<void()> &during);
  bool ExitBootServicesDone() const;

  EFI_TPL CurrentTpl() const;
  uint64_t PoolOutstanding() const;
  uint64_t PoolAllocations() const;
  void EmitPool(); // the `pool` event

  // The image being loaded is the caller of every service from now on.
  void SetImageHandle(EFI_HANDLE image);
};

// "1422C857-10C5-43C5-AB6D-47155AD13DC5"
std::string GuidText(const EFI_GUID &guid);
// "EFI_SUCCESS", "EFI_TIMEOUT", ... ; other values as "0x8000000000000005"-style hex.
std::string StatusName(uint64_t status);
// The inverse, for scenarios; false if unknown.
bool ParseStatusName(const std::string &name, uint64_t &status);

} // namespace vb
