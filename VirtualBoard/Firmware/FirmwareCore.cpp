// STUB: replaced by the firmware core.
#include "Firmware/FirmwareCore.h"

namespace vb {

FirmwareCore::FirmwareCore(Machine &, const BoardConfig &) {}
FirmwareCore::~FirmwareCore() = default;
EFI_SYSTEM_TABLE *FirmwareCore::SystemTable() {
  return nullptr;
}
EFI_BOOT_SERVICES *FirmwareCore::BootServices() {
  return nullptr;
}
EFI_HANDLE FirmwareCore::InstallBoardProtocol(EFI_HANDLE handle, const EFI_GUID &, void *) {
  return handle;
}
void FirmwareCore::SetInstallStatus(EFI_HANDLE, Status) {}
uint64_t FirmwareCore::HandleNumber(EFI_HANDLE) const {
  return 0;
}
void *FirmwareCore::FindProtocol(const EFI_GUID &) const {
  return nullptr;
}
void FirmwareCore::ExitBootServices(const std::function<void()> &) {}
bool FirmwareCore::ExitBootServicesDone() const {
  return false;
}
EFI_TPL FirmwareCore::CurrentTpl() const {
  return TPL_APPLICATION;
}
uint64_t FirmwareCore::PoolOutstanding() const {
  return 0;
}
uint64_t FirmwareCore::PoolAllocations() const {
  return 0;
}
void FirmwareCore::EmitPool() {}
void FirmwareCore::SetImageHandle(EFI_HANDLE) {}
std::string GuidText(const EFI_GUID &) {
  return "";
}
std::string StatusName(uint64_t) {
  return "";
}
bool ParseStatusName(const std::string &, uint64_t &) {
  return false;
}

} // namespace vb
