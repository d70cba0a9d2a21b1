// SPDX-License-Identifier: BSD-2-Clause-Patent
// A small firmware core with UEFI semantics for the boot services the driver
// uses: pool with accounting and failure injection, events with the
// ExitBootServices group and the group signalled before it, TPL raise/restore
// with rule checks, and the handle and protocol database. Every other member
// of the table reports a `fault`. Stricter than common firmware where the UEFI
// rules are clear: pool used from an ExitBootServices notification, and any
// boot service called after ExitBootServices has returned, are `fault` events.
//
// Images come and go as in firmware: the core knows where each loaded image
// lies, an image whose entry failed is unloaded, and every call the board
// makes into an image (an event notification, a protocol function) is first
// checked against that: a call into an unloaded image is a `fault`, not made.
//
// The tables' functions reach the core through one "active core" pointer: a
// core makes itself active when it is built, and the board makes its own core
// active again before every call into its image.
#pragma once

#include "Core/Machine.h"
#include "Core/StatusText.h"
#include "Firmware/Events.h"
#include "Firmware/HandleDatabase.h"
#include "Firmware/Pool.h"

#include <Protocol/SimpleTextOut.h>
#include <Uefi.h>

#include <functional>
#include <string>
#include <vector>

namespace vb {

class DriverImage;

// How the core is set up before power-on.
struct FirmwareConfig {
  std::vector<uint64_t> poolFail; // allocation calls (1-based, from power-on) that fail
  Status createEventStatus = 0;   // what CreateEvent and CreateEventEx return instead, if not 0
};

class FirmwareCore {
public:
  FirmwareCore(Machine &machine, const FirmwareConfig &config);
  ~FirmwareCore();
  FirmwareCore(const FirmwareCore &) = delete;
  FirmwareCore &operator=(const FirmwareCore &) = delete;

  EFI_SYSTEM_TABLE *SystemTable();
  EFI_BOOT_SERVICES *BootServices();

  // The services of the tables now reach this core.
  void MakeActive();
  // The core the tables reach; aborts the program if there is none.
  static FirmwareCore &Active();

  // The board's own set-up (no `install` event). handle nullptr: a new handle.
  EFI_HANDLE InstallBoardProtocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
  // A handle with no protocol yet (the image's handle).
  EFI_HANDLE NewHandle();
  // What InstallProtocolInterface returns when the image installs on this handle.
  void SetInstallStatus(EFI_HANDLE handle, Status status);
  // A handle's number in creation order, from 1, as the trace shows it.
  uint64_t HandleNumber(EFI_HANDLE handle) const;
  void *FindProtocol(const EFI_GUID &guid) const; // first instance, or nullptr
  // Called whenever the image's LocateProtocol finds no instance of a protocol.
  void OnLocateMiss(std::function<void(const EFI_GUID &)> listener);

  // Signals the group that comes before ExitBootServices, then the
  // ExitBootServices group: in each, notifications run in TPL order (higher
  // first), in creation order within a level. `during` runs as the
  // ExitBootServices notification of another driver, placed as `place` says.
  void ExitBootServices(const std::function<void()> &during, NotificationPlace place = {});
  bool ExitBootServicesDone() const;
  size_t OpenEvents() const;

  // An image loaded at [start, end) under handle `image`. `code`, when given,
  // runs the image's functions (DriverImage::Call: an emulated image's too);
  // without it they are called directly.
  void RecordImage(EFI_HANDLE image, uint64_t start, uint64_t end, DriverImage *code = nullptr);
  // What runs the image function at `function`; nullptr: a direct call.
  DriverImage *CodeOf(uint64_t function) const;
  // Its entry failed: the image is unloaded, as firmware does.
  void UnloadImage(EFI_HANDLE image);
  // False, after a `fault` naming `what`, when `function` lies in an unloaded
  // image: asked before every call the board makes into an image.
  bool MayCall(uint64_t function, const std::string &what);

  EFI_TPL CurrentTpl() const;
  uint64_t PoolOutstanding() const;
  uint64_t PoolAllocations() const;
  void EmitPool(); // the `pool` event

  // The image being loaded is the caller of every service from now on.
  void SetImageHandle(EFI_HANDLE image);
  EFI_HANDLE ImageHandle() const { return image_; }

  // The services as the image calls them through the tables.
  EFI_TPL RaiseTpl(EFI_TPL newTpl);
  void RestoreTpl(EFI_TPL oldTpl);
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  EFI_STATUS FreePool(VOID *buffer);
  EFI_STATUS CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, VOID *context,
                         EFI_EVENT *event);
  EFI_STATUS CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                           CONST VOID *context, CONST EFI_GUID *group, EFI_EVENT *event);
  EFI_STATUS CloseEvent(EFI_EVENT event);
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                      EFI_INTERFACE_TYPE interfaceType, VOID *interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface);
  EFI_STATUS LocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID *protocol,
                                VOID *searchKey, UINTN *count, EFI_HANDLE **buffer);
  // ConOut's OutputString: the text joins the console, a `console` event for
  // each line as its line end arrives. Characters beyond ASCII show as '?'.
  EFI_STATUS OutputString(const CHAR16 *text);
  // A member of the table this board does not provide: a `fault`.
  EFI_STATUS NotProvided(const std::string &service);

private:
  struct Notification {
    EFI_TPL tpl;
    std::function<void()> run;
  };
  // The notifications of a group's open events, each checked before it runs.
  std::vector<Notification> Notifications(const EFI_GUID &group, const char *groupName);
  void RunNotifications(const std::vector<Notification> &order);

  struct LoadedImage {
    EFI_HANDLE handle;
    uint64_t start, end;
    bool unloaded;
    DriverImage *code;
  };

  // False (after a `fault`) once ExitBootServices has returned.
  bool Serving(const char *service);
  // Pool touched while the ExitBootServices notifications run: a `fault`.
  void CheckPoolPhase(const char *service);
  void Fault(const std::string &what);

  Machine &machine_;
  Status createEventStatus_;
  Pool pool_;
  EventTable events_;
  TplState tpl_;
  HandleDatabase handles_;
  std::vector<std::function<void(const EFI_GUID &)>> missListeners_;
  EFI_HANDLE image_ = nullptr;
  std::vector<LoadedImage> images_;
  bool notifying_ = false;
  bool exited_ = false;
  std::string conOutLine_; // ConOut text after the last line end
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL conOut_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_SYSTEM_TABLE systemTable_{};
};

// Fills every member of the table with the functions that reach the active core.
void FillBootServices(EFI_BOOT_SERVICES &table);
// Lists those functions among the ones an image may call.
void AddBootServices(HostFunctions &functions, const EFI_BOOT_SERVICES &table);

} // namespace vb
