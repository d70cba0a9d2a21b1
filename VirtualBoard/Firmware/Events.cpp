// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Firmware/Events.h"

#include <Guid/EventGroup.h>

#include <algorithm>

namespace vb {
namespace {

// Any bit outside this mask makes Create fail with EFI_INVALID_PARAMETER, so a type with an
// undefined bit never reaches the table.
constexpr uint32_t kKnownEventTypes = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT |
                                      EVT_NOTIFY_SIGNAL | EVT_SIGNAL_EXIT_BOOT_SERVICES |
                                      EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;

} // namespace

EFI_STATUS EventTable::Create(uint32_t type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                              void *context, const EFI_GUID *group, EFI_EVENT *event) {
  if (event == nullptr || (type & ~kKnownEventTypes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // These two types name their group already; CreateEventEx gives the group instead.
  if (group != nullptr &&
      (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE)) {
    return EFI_INVALID_PARAMETER;
  }
  // These checks apply only when a notify bit is set; a type without one, such as a plain
  // EVT_TIMER, is accepted with a null function and any TPL.
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0) {
    // A notification needs a function and a level between the application's
    // and the highest, exclusive.
    if (notify == nullptr || notifyTpl <= TPL_APPLICATION || notifyTpl >= TPL_HIGH_LEVEL) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // The group is copied into the record, so the caller's GUID need not outlive the call.
  // EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE gets no group here.
  std::optional<EFI_GUID> joined;
  if (group != nullptr) {
    joined = *group;
  } else if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
    joined = gEfiEventExitBootServicesGuid;
  }
  // The number is the count before the push plus one, so the first event is 1; closed records are
  // never removed, so a number is never reused.
  events_.push_back(std::make_unique<EventRecord>(
      EventRecord{events_.size() + 1, type, notifyTpl, notify, context, joined}));
  *event = events_.back().get();
  return EFI_SUCCESS;
}

EFI_STATUS EventTable::Close(EFI_EVENT event) {
  for (const auto &record : events_) {
    // A second Close of the same event fails, because `open` is already false.
    if (record.get() == event && record->open) {
      record->open = false;
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

std::vector<const EventRecord *> EventTable::Group(const EFI_GUID &group) const {
  std::vector<const EventRecord *> members;
  for (const auto &event : events_) {
    // Only open events with EVT_NOTIFY_SIGNAL are included; a wait-only member of the group is
    // left out.
    if (event->open && event->group && CompareGuid(*event->group, group) &&
        (event->type & EVT_NOTIFY_SIGNAL) != 0) {
      members.push_back(event.get());
    }
  }
  // A stable sort keeps creation order within a level: events created at TPLs 8, 16, 8 come out as
  // 16, then the first 8, then the second 8.
  std::stable_sort(members.begin(), members.end(), [](const EventRecord *a, const EventRecord *b) {
    return a->notifyTpl > b->notifyTpl;
  });
  return members;
}

size_t EventTable::OpenCount() const {
  return static_cast<size_t>(
      std::count_if(events_.begin(), events_.end(), [](const auto &event) { return event->open; }));
}

std::string TplName(EFI_TPL tpl) {
  switch (tpl) {
  case TPL_APPLICATION:
    return "TPL_APPLICATION";
  case TPL_CALLBACK:
    return "TPL_CALLBACK";
  case TPL_NOTIFY:
    return "TPL_NOTIFY";
  case TPL_HIGH_LEVEL:
    return "TPL_HIGH_LEVEL";
  default:
    return std::to_string(tpl);
  }
}

std::optional<std::string> TplState::Raise(EFI_TPL newTpl) {
  std::optional<std::string> broken;
  // The message is built before the assignment, so it names the level being left; for example, at
  // 16, Raise(8) reports and still sets 8.
  if (newTpl < current_) {
    broken = "RaiseTPL to " + std::to_string(newTpl) + " below the current level " +
             std::to_string(current_);
  }
  current_ = newTpl;
  return broken;
}

std::optional<std::string> TplState::Restore(EFI_TPL oldTpl) {
  std::optional<std::string> broken;
  // Restoring to the same level is allowed; only a higher level breaks the rule.
  if (oldTpl > current_) {
    broken = "RestoreTPL to " + std::to_string(oldTpl) + " above the current level " +
             std::to_string(current_);
  }
  current_ = oldTpl;
  return broken;
}

} // namespace vb
