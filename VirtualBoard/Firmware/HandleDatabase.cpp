// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Firmware/HandleDatabase.h"

namespace vb {

EFI_HANDLE HandleDatabase::NewHandle() {
  // The number is the count before the push plus one, so the first handle is 1; the handle is the
  // record's address, kept fixed by the unique_ptr.
  handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{handles_.size() + 1}));
  return handles_.back().get();
}

// A linear scan over every handle; nullptr for a handle this database never made, including
// nullptr itself.
HandleDatabase::HandleRecord *HandleDatabase::Record(EFI_HANDLE handle) const {
  for (const auto &record : handles_) {
    if (record.get() == handle) {
      return record.get();
    }
  }
  return nullptr;
}

bool HandleDatabase::Known(EFI_HANDLE handle) const {
  return Record(handle) != nullptr;
}

uint64_t HandleDatabase::Number(EFI_HANDLE handle) const {
  HandleRecord *record = Record(handle);
  // Numbers start at 1, so 0 for an unknown handle never clashes with a real one.
  return record == nullptr ? 0 : record->number;
}

bool HandleDatabase::Install(EFI_HANDLE handle, const EFI_GUID &guid, void *interface) {
  void *present = nullptr;
  // A GUID already on the handle is refused, so each handle holds a protocol at most once.
  if (Find(handle, guid, present)) {
    return false;
  }
  instances_.push_back(Instance{Record(handle), guid, interface});
  return true;
}

bool HandleDatabase::Find(EFI_HANDLE handle, const EFI_GUID &guid, void *&interface) const {
  for (const auto &instance : instances_) {
    if (instance.handle == handle && CompareGuid(instance.guid, guid)) {
      interface = instance.interface;
      return true;
    }
  }
  return false;
}

// Instances are searched in install order, so the earliest install across all handles wins.
bool HandleDatabase::First(const EFI_GUID &guid, void *&interface) const {
  for (const auto &instance : instances_) {
    if (CompareGuid(instance.guid, guid)) {
      interface = instance.interface;
      return true;
    }
  }
  return false;
}

// A handle appears once for each matching instance, in install order.
std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID &guid) const {
  std::vector<EFI_HANDLE> found;
  for (const auto &instance : instances_) {
    if (CompareGuid(instance.guid, guid)) {
      found.push_back(instance.handle);
    }
  }
  return found;
}

void HandleDatabase::SetInstallStatus(EFI_HANDLE handle, Status status) {
  if (HandleRecord *record = Record(handle)) {
    record->installStatus = status;
  }
}

Status HandleDatabase::InstallStatus(EFI_HANDLE handle) const {
  HandleRecord *record = Record(handle);
  // Handles without a record report success.
  return record == nullptr ? EFI_SUCCESS : record->installStatus;
}

} // namespace vb
