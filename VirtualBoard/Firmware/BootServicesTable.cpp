// SPDX-License-Identifier: BSD-2-Clause-Patent
// The boot services table as the image sees it: each member a plain function
// that forwards to the active core.
#include "Firmware/FirmwareCore.h"

#include <cstdio>
#include <cstdlib>

namespace vb {
namespace {

// The table's members are plain function pointers with no context, so they reach the core through
// this one pointer.
FirmwareCore *mActiveCore = nullptr;

// Variadic members cannot be lambdas.
EFI_STATUS EFIAPI InstallMultipleNotProvided(EFI_HANDLE *, ...) {
  // Reports the call through NotProvided and returns whatever status it gives, like the other
  // members that are not provided.
  return FirmwareCore::Active().NotProvided("InstallMultipleProtocolInterfaces");
}

EFI_STATUS EFIAPI UninstallMultipleNotProvided(EFI_HANDLE, ...) {
  return FirmwareCore::Active().NotProvided("UninstallMultipleProtocolInterfaces");
}

} // namespace

// Whichever core called this last is the one every table member forwards to.
void FirmwareCore::MakeActive() {
  mActiveCore = this;
}

// A call with no core active ends the process with a message, instead of dereferencing null.
FirmwareCore &FirmwareCore::Active() {
  if (mActiveCore == nullptr) {
    std::fprintf(stderr, "a boot service was called with no firmware core on the board\n");
    std::abort();
  }
  return *mActiveCore;
}

FirmwareCore::~FirmwareCore() {
  // Only the active core clears the pointer; destroying any other core leaves the active one in
  // place.
  if (mActiveCore == this) {
    mActiveCore = nullptr;
  }
}

// The lambdas capture nothing, so they convert to the plain function pointers the table fields
// hold. Each looks up the active core when it is called, so the table can be filled before any
// core is active and it follows later calls to MakeActive.
void FillBootServices(EFI_BOOT_SERVICES &bs) {
  bs.RaiseTPL = [](EFI_TPL newTpl) { return FirmwareCore::Active().RaiseTpl(newTpl); };
  // RestoreTPL returns VOID, so there is no status to pass back.
  bs.RestoreTPL = [](EFI_TPL oldTpl) { FirmwareCore::Active().RestoreTpl(oldTpl); };
  bs.AllocatePool = [](EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
    return FirmwareCore::Active().AllocatePool(type, size, buffer);
  };
  bs.FreePool = [](VOID *buffer) { return FirmwareCore::Active().FreePool(buffer); };
  bs.CreateEvent = [](UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID *context,
                      EFI_EVENT *event) {
    return FirmwareCore::Active().CreateEvent(type, tpl, notify, context, event);
  };
  bs.CreateEventEx = [](UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, CONST VOID *context,
                        CONST EFI_GUID *group, EFI_EVENT *event) {
    return FirmwareCore::Active().CreateEventEx(type, tpl, notify, context, group, event);
  };
  bs.CloseEvent = [](EFI_EVENT event) { return FirmwareCore::Active().CloseEvent(event); };
  bs.InstallProtocolInterface = [](EFI_HANDLE *handle, EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                   VOID *interface) {
    return FirmwareCore::Active().InstallProtocolInterface(handle, protocol, type, interface);
  };
  bs.HandleProtocol = [](EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
    return FirmwareCore::Active().HandleProtocol(handle, protocol, interface);
  };
  bs.LocateProtocol = [](EFI_GUID *protocol, VOID *registration, VOID **interface) {
    return FirmwareCore::Active().LocateProtocol(protocol, registration, interface);
  };
  bs.LocateHandleBuffer = [](EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key,
                             UINTN *count, EFI_HANDLE **buffer) {
    return FirmwareCore::Active().LocateHandleBuffer(type, protocol, key, count, buffer);
  };

  // The rest of the table: present, as real firmware's is, and reported when used.
#define NOT_PROVIDED(Name) FirmwareCore::Active().NotProvided(#Name)
  bs.AllocatePages = [](EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN, EFI_PHYSICAL_ADDRESS *) {
    return NOT_PROVIDED(AllocatePages);
  };
  bs.FreePages = [](EFI_PHYSICAL_ADDRESS, UINTN) { return NOT_PROVIDED(FreePages); };
  bs.GetMemoryMap = [](UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
    return NOT_PROVIDED(GetMemoryMap);
  };
  bs.SetTimer = [](EFI_EVENT, EFI_TIMER_DELAY, UINT64) { return NOT_PROVIDED(SetTimer); };
  bs.WaitForEvent = [](UINTN, EFI_EVENT *, UINTN *) { return NOT_PROVIDED(WaitForEvent); };
  bs.SignalEvent = [](EFI_EVENT) { return NOT_PROVIDED(SignalEvent); };
  bs.CheckEvent = [](EFI_EVENT) { return NOT_PROVIDED(CheckEvent); };
  bs.ReinstallProtocolInterface = [](EFI_HANDLE, EFI_GUID *, VOID *, VOID *) {
    return NOT_PROVIDED(ReinstallProtocolInterface);
  };
  bs.UninstallProtocolInterface = [](EFI_HANDLE, EFI_GUID *, VOID *) {
    return NOT_PROVIDED(UninstallProtocolInterface);
  };
  bs.RegisterProtocolNotify = [](EFI_GUID *, EFI_EVENT, VOID **) {
    return NOT_PROVIDED(RegisterProtocolNotify);
  };
  bs.LocateHandle = [](EFI_LOCATE_SEARCH_TYPE, EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *) {
    return NOT_PROVIDED(LocateHandle);
  };
  bs.LocateDevicePath = [](EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *) {
    return NOT_PROVIDED(LocateDevicePath);
  };
  bs.InstallConfigurationTable = [](EFI_GUID *, VOID *) {
    return NOT_PROVIDED(InstallConfigurationTable);
  };
  bs.LoadImage = [](BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *) {
    return NOT_PROVIDED(LoadImage);
  };
  bs.StartImage = [](EFI_HANDLE, UINTN *, CHAR16 **) { return NOT_PROVIDED(StartImage); };
  bs.Exit = [](EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *) { return NOT_PROVIDED(Exit); };
  bs.UnloadImage = [](EFI_HANDLE) { return NOT_PROVIDED(UnloadImage); };
  bs.ExitBootServices = [](EFI_HANDLE, UINTN) { return NOT_PROVIDED(ExitBootServices); };
  bs.GetNextMonotonicCount = [](UINT64 *) { return NOT_PROVIDED(GetNextMonotonicCount); };
  bs.Stall = [](UINTN) { return NOT_PROVIDED(Stall); };
  bs.SetWatchdogTimer = [](UINTN, UINT64, UINTN, CHAR16 *) {
    return NOT_PROVIDED(SetWatchdogTimer);
  };
  bs.ConnectController = [](EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
    return NOT_PROVIDED(ConnectController);
  };
  bs.DisconnectController = [](EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) {
    return NOT_PROVIDED(DisconnectController);
  };
  bs.OpenProtocol = [](EFI_HANDLE, EFI_GUID *, VOID **, EFI_HANDLE, EFI_HANDLE, UINT32) {
    return NOT_PROVIDED(OpenProtocol);
  };
  bs.CloseProtocol = [](EFI_HANDLE, EFI_GUID *, EFI_HANDLE, EFI_HANDLE) {
    return NOT_PROVIDED(CloseProtocol);
  };
  bs.OpenProtocolInformation = [](EFI_HANDLE, EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **,
                                  UINTN *) { return NOT_PROVIDED(OpenProtocolInformation); };
  bs.ProtocolsPerHandle = [](EFI_HANDLE, EFI_GUID ***, UINTN *) {
    return NOT_PROVIDED(ProtocolsPerHandle);
  };
  bs.InstallMultipleProtocolInterfaces = InstallMultipleNotProvided;
  bs.UninstallMultipleProtocolInterfaces = UninstallMultipleNotProvided;
  bs.CalculateCrc32 = [](VOID *, UINTN, UINT32 *) { return NOT_PROVIDED(CalculateCrc32); };
  // CopyMem and SetMem return VOID, so the status from NotProvided is dropped, though the call is
  // still reported.
  bs.CopyMem = [](VOID *, VOID *, UINTN) { NOT_PROVIDED(CopyMem); };
  bs.SetMem = [](VOID *, UINTN, UINT8) { NOT_PROVIDED(SetMem); };
#undef NOT_PROVIDED
}

// Registers the table's function pointers with `functions` in a single call, in the order the
// structure declares them.
void AddBootServices(HostFunctions &functions, const EFI_BOOT_SERVICES &bs) {
  // Every member but the reserved slot, so that none is missed.
  constexpr size_t kMembers =
      (sizeof(EFI_BOOT_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void *) - 1;
  // The generic lambda makes the argument count a compile-time value, so adding or dropping a
  // member in the list below breaks the build instead of going unnoticed.
  auto add = [&](auto... members) {
    static_assert(sizeof...(members) == kMembers, "a boot service is missing");
    functions.Add(members...);
  };
  // Follows the structure's member order, with only the reserved slot skipped.
  add(bs.RaiseTPL, bs.RestoreTPL, bs.AllocatePages, bs.FreePages, bs.GetMemoryMap, bs.AllocatePool,
      bs.FreePool, bs.CreateEvent, bs.SetTimer, bs.WaitForEvent, bs.SignalEvent, bs.CloseEvent,
      bs.CheckEvent, bs.InstallProtocolInterface, bs.ReinstallProtocolInterface,
      bs.UninstallProtocolInterface, bs.HandleProtocol, bs.RegisterProtocolNotify, bs.LocateHandle,
      bs.LocateDevicePath, bs.InstallConfigurationTable, bs.LoadImage, bs.StartImage, bs.Exit,
      bs.UnloadImage, bs.ExitBootServices, bs.GetNextMonotonicCount, bs.Stall, bs.SetWatchdogTimer,
      bs.ConnectController, bs.DisconnectController, bs.OpenProtocol, bs.CloseProtocol,
      bs.OpenProtocolInformation, bs.ProtocolsPerHandle, bs.LocateHandleBuffer, bs.LocateProtocol,
      bs.InstallMultipleProtocolInterfaces, bs.UninstallMultipleProtocolInterfaces,
      bs.CalculateCrc32, bs.CopyMem, bs.SetMem, bs.CreateEventEx);
}

} // namespace vb
