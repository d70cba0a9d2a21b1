// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PCD, clock and reset protocols' functions take no interface pointer, so
// they reach the board that produced them through the board's firmware core:
// the instance registered for the active core (the board makes its core
// active before every call into its image).
#pragma once

#include "Firmware/FirmwareCore.h"

#include <map>

namespace vb {

template <typename T> class ActiveInstance {
public:
  ActiveInstance(const ActiveInstance &) = delete;
  ActiveInstance &operator=(const ActiveInstance &) = delete;

  // nullptr when the active core has no such protocol.
  static T *Active() {
    auto it = Registry().find(&FirmwareCore::Active());
    return it == Registry().end() ? nullptr : it->second;
  }

protected:
  explicit ActiveInstance(FirmwareCore &core) : core_(&core) {
    Registry()[core_] = static_cast<T *>(this);
  }
  ~ActiveInstance() {
    auto it = Registry().find(core_);
    if (it != Registry().end() && it->second == static_cast<T *>(this)) {
      Registry().erase(it);
    }
  }

private:
  static std::map<const FirmwareCore *, T *> &Registry() {
    static std::map<const FirmwareCore *, T *> registry;
    return registry;
  }
  const FirmwareCore *core_;
};

} // namespace vb
