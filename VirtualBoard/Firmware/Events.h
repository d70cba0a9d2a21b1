// SPDX-License-Identifier: BSD-2-Clause-Patent
// Events and task priority levels. Events join signal groups (the
// ExitBootServices group by their type, any group by CreateEventEx); only the
// groups ExitBootServices signals ever fire on this board.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vb {

struct EventRecord {
  uint64_t number; // creation order, from 1, as faults name it
  uint32_t type;
  EFI_TPL notifyTpl;
  EFI_EVENT_NOTIFY notify;
  void *context;
  std::optional<EFI_GUID> group;
  bool open = true;
};

class EventTable {
public:
  // Checks the arguments as UEFI does; EFI_SUCCESS with the new event. A
  // `group` makes the event a member of that signal group.
  EFI_STATUS Create(uint32_t type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void *context,
                    const EFI_GUID *group, EFI_EVENT *event);
  // EFI_INVALID_PARAMETER for anything but an open event of this table.
  EFI_STATUS Close(EFI_EVENT event);
  // The open events of a group whose notification runs when it is signalled,
  // in the order they are notified: higher TPL first, creation order within
  // a level.
  std::vector<const EventRecord *> Group(const EFI_GUID &group) const;
  size_t OpenCount() const;

private:
  // Closed records stay, so that a stale handle is never taken for a new event.
  std::vector<std::unique_ptr<EventRecord>> events_;
};

// Where another driver's ExitBootServices notification sits among the image's.
struct NotificationPlace {
  EFI_TPL tpl = TPL_CALLBACK;
  bool registeredFirst = false; // created before every event of the image
};

// "TPL_CALLBACK", "TPL_NOTIFY", ...; other levels as their number.
std::string TplName(EFI_TPL tpl);

// The current TPL and the rules for changing it.
class TplState {
public:
  EFI_TPL Current() const { return current_; }
  // Each returns what rule the change breaks, if any; the change is made
  // regardless, as release firmware does.
  std::optional<std::string> Raise(EFI_TPL newTpl);
  std::optional<std::string> Restore(EFI_TPL oldTpl);
  // The firmware's own change while it runs a notification.
  void Set(EFI_TPL tpl) { current_ = tpl; }

private:
  EFI_TPL current_ = TPL_APPLICATION;
};

} // namespace vb
