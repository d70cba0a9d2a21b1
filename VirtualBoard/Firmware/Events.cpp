#include "Firmware/Events.h"

#include <algorithm>

namespace vb {
namespace {

constexpr uint32_t kKnownEventTypes = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT |
                                      EVT_NOTIFY_SIGNAL | EVT_SIGNAL_EXIT_BOOT_SERVICES |
                                      EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;

} // namespace

EFI_STATUS EventTable::Create(uint32_t type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                              void *context, EFI_EVENT *event) {
  if (event == nullptr || (type & ~kKnownEventTypes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0) {
    // A notification needs a function and a level between the application's
    // and the highest, exclusive.
    if (notify == nullptr || notifyTpl <= TPL_APPLICATION || notifyTpl >= TPL_HIGH_LEVEL) {
      return EFI_INVALID_PARAMETER;
    }
  }
  events_.push_back(std::make_unique<EventRecord>(EventRecord{type, notifyTpl, notify, context}));
  *event = events_.back().get();
  return EFI_SUCCESS;
}

std::vector<const EventRecord *> EventTable::ExitBootServicesGroup() const {
  std::vector<const EventRecord *> group;
  for (const auto &event : events_) {
    if (event->type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
      group.push_back(event.get());
    }
  }
  std::stable_sort(group.begin(), group.end(), [](const EventRecord *a, const EventRecord *b) {
    return a->notifyTpl > b->notifyTpl;
  });
  return group;
}

std::optional<std::string> TplState::Raise(EFI_TPL newTpl) {
  std::optional<std::string> broken;
  if (newTpl < current_) {
    broken = "RaiseTPL to " + std::to_string(newTpl) + " below the current level " +
             std::to_string(current_);
  }
  current_ = newTpl;
  return broken;
}

std::optional<std::string> TplState::Restore(EFI_TPL oldTpl) {
  std::optional<std::string> broken;
  if (oldTpl > current_) {
    broken = "RestoreTPL to " + std::to_string(oldTpl) + " above the current level " +
             std::to_string(current_);
  }
  current_ = oldTpl;
  return broken;
}

} // namespace vb
