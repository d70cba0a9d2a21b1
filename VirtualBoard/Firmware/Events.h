// Events and task priority levels. Only the ExitBootServices signal group is
// ever signalled on this board; other events can be created but never fire.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vb {

struct EventRecord {
  uint32_t type;
  EFI_TPL notifyTpl;
  EFI_EVENT_NOTIFY notify;
  void *context;
};

class EventTable {
public:
  // Checks the arguments as UEFI does; EFI_SUCCESS with the new event.
  EFI_STATUS Create(uint32_t type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void *context,
                    EFI_EVENT *event);
  // The ExitBootServices group in the order it is notified: higher TPL
  // first, creation order within a level.
  std::vector<const EventRecord *> ExitBootServicesGroup() const;

private:
  std::vector<std::unique_ptr<EventRecord>> events_;
};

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
