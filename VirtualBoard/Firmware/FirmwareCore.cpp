// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Firmware/FirmwareCore.h"

#include "Core/StatusText.h"
#include "Image/DriverImage.h"

#include <Guid/EventGroup.h>

#include <algorithm>

namespace vb {
namespace {

// Larger requests fail as they would on a board with this much free pool;
// it also keeps a corrupted size from reaching the host allocator.
constexpr UINTN kPoolLimit = 256u << 20;

bool PoolTypeValid(EFI_MEMORY_TYPE type) {
  // The OEM and OS loader ranges are valid too.
  if (static_cast<uint32_t>(type) >= 0x70000000u) {
    return true;
  }
  // Below the OEM range, a type must lie before EfiMaxMemoryType and must not be conventional or
  // persistent memory.
  return type < EfiMaxMemoryType && type != EfiConventionalMemory && type != EfiPersistentMemory;
}

} // namespace

FirmwareCore::FirmwareCore(Machine &machine, const FirmwareConfig &config)
    : machine_(machine), createEventStatus_(config.createEventStatus), pool_(config.poolFail) {
  // The table is filled before its functions are listed for the image, and before the header is
  // set.
  FillBootServices(bootServices_);
  AddBootServices(machine.hostFunctions(), bootServices_);
  bootServices_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  // UEFI's revision form: major version in the upper 16 bits, minor in the lower, here 2.70.
  bootServices_.Hdr.Revision = (2u << 16) | 70u;
  bootServices_.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  systemTable_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  systemTable_.Hdr.Revision = (2u << 16) | 70u;
  systemTable_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  systemTable_.BootServices = &bootServices_;
  // Lambdas without captures convert to the function pointers the protocol needs; OutputString
  // reaches whichever core is active when it is called, not necessarily this one.
  conOut_.Reset = [](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) -> EFI_STATUS {
    return EFI_SUCCESS;
  };
  conOut_.OutputString = [](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *text) {
    return Active().OutputString(text);
  };
  systemTable_.ConOut = &conOut_;
  // Errors go to the same console, as on firmware without a Shell.
  systemTable_.StdErr = &conOut_;
  // Listed so the image may call the console functions, as AddBootServices does for the table.
  machine.hostFunctions().Add(conOut_.Reset, conOut_.OutputString);
  MakeActive();
}

EFI_STATUS FirmwareCore::OutputString(const CHAR16 *text) {
  if (!Serving("ConOut->OutputString")) {
    return EFI_UNSUPPORTED;
  }
  if (text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Text without a line end stays in conOutLine_ across calls; "ab\ncd" emits "ab\n" and leaves
  // "cd" pending. The line end is part of the emitted text.
  for (; *text != 0; text++) {
    conOutLine_ += *text < 0x80 ? static_cast<char>(*text) : '?';
    if (*text == '\n') {
      machine_.trace().Emit("console", {{"text", conOutLine_}});
      conOutLine_.clear();
    }
  }
  return EFI_SUCCESS;
}

EFI_SYSTEM_TABLE *FirmwareCore::SystemTable() {
  return &systemTable_;
}

EFI_BOOT_SERVICES *FirmwareCore::BootServices() {
  return &bootServices_;
}

// No Serving check, no trace event, and the result of Install is ignored.
EFI_HANDLE FirmwareCore::InstallBoardProtocol(EFI_HANDLE handle, const EFI_GUID &guid,
                                              void *interface) {
  if (handle == nullptr) {
    handle = handles_.NewHandle();
  }
  handles_.Install(handle, guid, interface);
  return handle;
}

EFI_HANDLE FirmwareCore::NewHandle() {
  return handles_.NewHandle();
}

void FirmwareCore::SetInstallStatus(EFI_HANDLE handle, Status status) {
  handles_.SetInstallStatus(handle, status);
}

uint64_t FirmwareCore::HandleNumber(EFI_HANDLE handle) const {
  return handles_.Number(handle);
}

void *FirmwareCore::FindProtocol(const EFI_GUID &guid) const {
  void *interface = nullptr;
  // First leaves `interface` untouched when nothing matches, so nullptr comes back.
  handles_.First(guid, interface);
  return interface;
}

void FirmwareCore::OnLocateMiss(std::function<void(const EFI_GUID &)> listener) {
  missListeners_.push_back(std::move(listener));
}

std::vector<FirmwareCore::Notification> FirmwareCore::Notifications(const EFI_GUID &group,
                                                                    const char *groupName) {
  std::vector<Notification> order;
  for (const EventRecord *event : events_.Group(group)) {
    std::string what = std::string(groupName) + " notification of event " +
                       std::to_string(event->number) + " at " + TplName(event->notifyTpl);
    // The closure holds the record's address, which stays valid because closed records are kept;
    // whether the event is open and the image loaded is checked only when it runs.
    order.push_back({event->notifyTpl, [this, event, what] {
                       // One notification may close another's event.
                       const auto function = reinterpret_cast<uintptr_t>(event->notify);
                       if (event->open && MayCall(function, what)) {
                         // Group hands out const records; the record's address is the EFI_EVENT
                         // the notification receives.
                         auto *record = const_cast<EventRecord *>(event);
                         // A function inside a recorded image with code runs through that image;
                         // otherwise it is called directly on the host.
                         if (DriverImage *code = CodeOf(function)) {
                           code->Call(event->notify, record, event->context);
                         } else {
                           event->notify(record, event->context);
                         }
                       }
                     }});
  }
  return order;
}

void FirmwareCore::RunNotifications(const std::vector<Notification> &order) {
  for (const Notification &notification : order) {
    if (machine_.halted()) {
      break; // a stopped processor runs nothing more
    }
    EFI_TPL saved = tpl_.Current();
    // The level is only ever raised for a notification: at TPL_NOTIFY (16), a TPL_CALLBACK (8)
    // notification runs at 16. The saved level is put back after each one.
    tpl_.Set(std::max(saved, notification.tpl));
    notification.run();
    tpl_.Set(saved);
  }
}

void FirmwareCore::ExitBootServices(const std::function<void()> &during, NotificationPlace place) {
  if (exited_) {
    Fault("ExitBootServices signalled again after it has returned");
    return;
  }
  // Emitted before the before-ExitBootServices group runs, with notifying_ still false so pool use
  // there is no fault.
  machine_.trace().Emit("ebs");
  // The last moment with every boot service, pool included, still there.
  RunNotifications(Notifications(gEfiEventBeforeExitBootServicesGuid, "before-ExitBootServices"));

  std::vector<Notification> order =
      Notifications(gEfiEventExitBootServicesGuid, "ExitBootServices");
  if (during) {
    // Every event of the table is the image's: registered first, the other
    // driver leads its level; registered later, it closes it.
    auto at = std::find_if(order.begin(), order.end(), [&place](const Notification &n) {
      // For example, with TPLs [16, 8, 8] and place.tpl 8: registeredFirst stops at the first 8,
      // so `during` leads that level; otherwise it stops at the end and follows both.
      return place.registeredFirst ? n.tpl <= place.tpl : n.tpl < place.tpl;
    });
    order.insert(at, Notification{place.tpl, during});
  }
  // Whatever happens inside a notification, the phase is over afterwards.
  struct PhaseEnd {
    FirmwareCore &core;
    EFI_TPL tpl;
    // Runs on every way out of the function, exceptions included, and restores the TPL saved
    // before the group ran.
    ~PhaseEnd() {
      core.notifying_ = false;
      core.exited_ = true;
      core.tpl_.Set(tpl);
    }
  } phaseEnd{*this, tpl_.Current()};
  // Set only for the ExitBootServices group, so CheckPoolPhase faults on pool use there but not in
  // the group before it.
  notifying_ = true;
  RunNotifications(order);
}

bool FirmwareCore::ExitBootServicesDone() const {
  return exited_;
}

size_t FirmwareCore::OpenEvents() const {
  return events_.OpenCount();
}

void FirmwareCore::RecordImage(EFI_HANDLE image, uint64_t start, uint64_t end, DriverImage *code) {
  images_.push_back(LoadedImage{image, start, end, false, code});
}

DriverImage *FirmwareCore::CodeOf(uint64_t function) const {
  for (const LoadedImage &image : images_) {
    // Ranges are half-open. The first containing image is returned whether or not it is unloaded;
    // MayCall decides whether the call is made.
    if (function >= image.start && function < image.end) {
      return image.code;
    }
  }
  return nullptr;
}

void FirmwareCore::UnloadImage(EFI_HANDLE image) {
  for (LoadedImage &loaded : images_) {
    if (loaded.handle == image) {
      // The range stays recorded, so MayCall can still recognise calls into it.
      loaded.unloaded = true;
    }
  }
}

bool FirmwareCore::MayCall(uint64_t function, const std::string &what) {
  for (const LoadedImage &image : images_) {
    if (image.unloaded && function >= image.start && function < image.end) {
      Fault("call into an unloaded image: " + what);
      return false;
    }
  }
  return true;
}

EFI_TPL FirmwareCore::CurrentTpl() const {
  return tpl_.Current();
}

uint64_t FirmwareCore::PoolOutstanding() const {
  return pool_.Outstanding();
}

uint64_t FirmwareCore::PoolAllocations() const {
  return pool_.Calls();
}

void FirmwareCore::EmitPool() {
  machine_.trace().Emit("pool",
                        {{"outstanding", pool_.Outstanding()}, {"allocations", pool_.Calls()}});
}

void FirmwareCore::SetImageHandle(EFI_HANDLE image) {
  image_ = image;
}

void FirmwareCore::Fault(const std::string &what) {
  machine_.trace().Emit("fault", {{"what", what}});
}

bool FirmwareCore::Serving(const char *service) {
  if (!exited_) {
    return true;
  }
  // Every service checks this first, so after ExitBootServices each call yields one `fault` and no
  // change.
  Fault(std::string("boot service ") + service + " called after ExitBootServices");
  return false;
}

void FirmwareCore::CheckPoolPhase(const char *service) {
  if (notifying_) {
    Fault(std::string(service) +
          " called from an ExitBootServices notification: the memory map is already terminated");
  }
}

EFI_TPL FirmwareCore::RaiseTpl(EFI_TPL newTpl) {
  EFI_TPL old = tpl_.Current();
  if (!Serving("RaiseTPL")) {
    // After ExitBootServices the current level is returned unchanged and no `tpl` event is
    // written.
    return old;
  }
  auto broken = tpl_.Raise(newTpl);
  Trace::Writer event = machine_.trace().Write("tpl");
  event.Add("op", "raise").Add("from", old).Add("to", newTpl);
  if (broken) {
    event.Add("fault", *broken);
  }
  // The `tpl` event carries the fault and is emitted before the separate `fault` event.
  event.Emit();
  if (broken) {
    Fault(*broken);
  }
  return old;
}

void FirmwareCore::RestoreTpl(EFI_TPL oldTpl) {
  if (!Serving("RestoreTPL")) {
    return;
  }
  // Read before Restore changes the level, so the event shows the level left.
  EFI_TPL from = tpl_.Current();
  auto broken = tpl_.Restore(oldTpl);
  Trace::Writer event = machine_.trace().Write("tpl");
  event.Add("op", "restore").Add("from", from).Add("to", oldTpl);
  if (broken) {
    event.Add("fault", *broken);
  }
  event.Emit();
  if (broken) {
    Fault(*broken);
  }
}

EFI_STATUS FirmwareCore::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  if (!Serving("AllocatePool")) {
    if (buffer != nullptr) {
      *buffer = nullptr;
    }
    return EFI_UNSUPPORTED;
  }
  CheckPoolPhase("AllocatePool");
  // The call is counted before the argument checks, so a call rejected for its arguments still
  // takes a number in the poolFail sequence.
  bool injected = pool_.CountCall();
  if (buffer == nullptr || !PoolTypeValid(type)) {
    return EFI_INVALID_PARAMETER;
  }
  // kPoolLimit is 256 << 20 = 268435456 bytes: a request of exactly that passes this check, one
  // byte more fails.
  if (injected || size > kPoolLimit) {
    *buffer = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  *buffer = pool_.Take(size);
  // The pool itself may still return nullptr, reported as out of resources.
  return *buffer == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS FirmwareCore::FreePool(VOID *buffer) {
  if (!Serving("FreePool")) {
    return EFI_UNSUPPORTED;
  }
  CheckPoolPhase("FreePool");
  if (buffer == nullptr) {
    Fault("FreePool of NULL");
    return EFI_INVALID_PARAMETER;
  }
  // NeverTaken leaves the switch and falls to the fault below it.
  switch (pool_.Give(buffer)) {
  case Pool::FreeResult::Freed:
    return EFI_SUCCESS;
  case Pool::FreeResult::AlreadyFreed:
    Fault("FreePool of a buffer already freed");
    return EFI_INVALID_PARAMETER;
  case Pool::FreeResult::NeverTaken:
    break;
  }
  Fault("FreePool of a buffer that AllocatePool did not return");
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS FirmwareCore::CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                                     VOID *context, EFI_EVENT *event) {
  if (!Serving("CreateEvent")) {
    return EFI_UNSUPPORTED;
  }
  // The configured status wins before any argument check, so even invalid arguments get it.
  if (createEventStatus_ != EFI_SUCCESS) {
    return createEventStatus_;
  }
  // No group is given, but an EVT_SIGNAL_EXIT_BOOT_SERVICES type still joins its group in
  // EventTable::Create.
  return events_.Create(type, notifyTpl, notify, context, nullptr, event);
}

EFI_STATUS FirmwareCore::CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                                       CONST VOID *context, CONST EFI_GUID *group,
                                       EFI_EVENT *event) {
  if (!Serving("CreateEventEx")) {
    return EFI_UNSUPPORTED;
  }
  if (createEventStatus_ != EFI_SUCCESS) {
    return createEventStatus_;
  }
  return events_.Create(type, notifyTpl, notify, const_cast<VOID *>(context), group, event);
}

EFI_STATUS FirmwareCore::CloseEvent(EFI_EVENT event) {
  if (!Serving("CloseEvent")) {
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS status = events_.Close(event);
  if (status != EFI_SUCCESS) {
    Fault("CloseEvent of an event that is not open");
  }
  return status;
}

EFI_STATUS FirmwareCore::InstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                                  EFI_INTERFACE_TYPE interfaceType,
                                                  VOID *interface) {
  if (!Serving("InstallProtocolInterface")) {
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS status = EFI_SUCCESS;
  // *handle is read only when the pointer is non-null; a null target asks for a new handle.
  EFI_HANDLE target = handle == nullptr ? nullptr : *handle;
  if (handle == nullptr || protocol == nullptr || interfaceType != EFI_NATIVE_INTERFACE ||
      (target != nullptr && !handles_.Known(target))) {
    status = EFI_INVALID_PARAMETER;
  } else if (target != nullptr && handles_.InstallStatus(target) != EFI_SUCCESS) {
    status = handles_.InstallStatus(target);
  } else {
    if (target == nullptr) {
      // A fresh handle has no protocols, so the Install below cannot fail for it.
      target = handles_.NewHandle();
    }
    if (handles_.Install(target, *protocol, interface)) {
      *handle = target;
    } else {
      status = EFI_INVALID_PARAMETER; // already on this handle
    }
  }
  // An `install` event is written for every call that reaches here, failures included; the handle
  // field stays null when there is no known target.
  Event fields = {{"handle", nullptr}, {"guid", nullptr}, {"status", StatusName(status)}};
  if (handles_.Known(target)) {
    fields["handle"] = handles_.Number(target);
  }
  if (protocol != nullptr) {
    fields["guid"] = GuidText(*protocol);
  }
  machine_.trace().Emit("install", std::move(fields));
  return status;
}

EFI_STATUS FirmwareCore::HandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
  if (!Serving("HandleProtocol")) {
    return EFI_UNSUPPORTED;
  }
  if (interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  if (protocol == nullptr || !handles_.Known(handle)) {
    return EFI_INVALID_PARAMETER;
  }
  return handles_.Find(handle, *protocol, *interface) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS FirmwareCore::LocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface) {
  if (!Serving("LocateProtocol")) {
    return EFI_UNSUPPORTED;
  }
  if (interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  // No registration key is ever handed out: RegisterProtocolNotify is not provided.
  if (protocol == nullptr || registration != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (handles_.First(*protocol, *interface)) {
    return EFI_SUCCESS;
  }
  // Each listener gets a copy of the GUID, not the caller's pointer.
  EFI_GUID missed = *protocol;
  for (const auto &listener : missListeners_) {
    listener(missed);
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FirmwareCore::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID *protocol,
                                            VOID * /*searchKey*/, UINTN *count,
                                            EFI_HANDLE **buffer) {
  if (!Serving("LocateHandleBuffer")) {
    return EFI_UNSUPPORTED;
  }
  if (count == nullptr || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = 0;
  *buffer = nullptr;
  // ByProtocol with a null protocol is a plain invalid parameter; any other search type is a
  // `fault` with EFI_UNSUPPORTED.
  if (searchType != ByProtocol || protocol == nullptr) {
    // Only the search by protocol is provided; the others need what this board lacks.
    return searchType == ByProtocol
               ? EFI_INVALID_PARAMETER
               : NotProvided("LocateHandleBuffer with search type " + std::to_string(searchType));
  }
  std::vector<EFI_HANDLE> found = handles_.HandlesWith(*protocol);
  // Returning here touches no pool, so no allocation call is counted.
  if (found.empty()) {
    return EFI_NOT_FOUND;
  }
  // The buffer is pool that the caller frees.
  CheckPoolPhase("LocateHandleBuffer");
  // The buffer counts as an allocation call, so poolFail can fail it too.
  if (pool_.CountCall()) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The size is the count times the pointer size: three handles on a 64-bit host take 24 bytes.
  auto *handles = static_cast<EFI_HANDLE *>(pool_.Take(found.size() * sizeof(EFI_HANDLE)));
  if (handles == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::copy(found.begin(), found.end(), handles);
  *count = found.size();
  *buffer = handles;
  return EFI_SUCCESS;
}

EFI_STATUS FirmwareCore::NotProvided(const std::string &service) {
  Fault(std::string("boot service ") + service + " is not provided");
  return EFI_UNSUPPORTED;
}

} // namespace vb
