// SPDX-License-Identifier: BSD-2-Clause-Patent
// The handle and protocol database. Handles are numbered in creation order
// from 1; protocol instances are kept in install order, which is the order
// LocateProtocol and LocateHandleBuffer search.
#pragma once

#include "Core/StatusText.h"

#include <Uefi.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vb {

class HandleDatabase {
public:
  EFI_HANDLE NewHandle();
  bool Known(EFI_HANDLE handle) const;
  uint64_t Number(EFI_HANDLE handle) const; // 0 for an unknown handle

  // False if the handle already carries the protocol.
  bool Install(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
  // Each is false when there is no such instance (an interface may be NULL).
  bool Find(EFI_HANDLE handle, const EFI_GUID &guid, void *&interface) const;
  bool First(const EFI_GUID &guid, void *&interface) const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &guid) const;

  // What installing on this handle returns (set by the board to inject failures).
  void SetInstallStatus(EFI_HANDLE handle, Status status);
  Status InstallStatus(EFI_HANDLE handle) const;

private:
  struct HandleRecord {
    uint64_t number;
    Status installStatus = EFI_SUCCESS;
  };
  struct Instance {
    HandleRecord *handle;
    EFI_GUID guid;
    void *interface;
  };
  HandleRecord *Record(EFI_HANDLE handle) const;

  std::vector<std::unique_ptr<HandleRecord>> handles_;
  std::vector<Instance> instances_;
};

} // namespace vb
