// The PCD, clock and reset protocols' functions take no interface pointer, so
// they reach the board that produced them through this: the most recently
// created instance still alive (a board's protocols live as long as the board).
#pragma once

#include <algorithm>
#include <vector>

namespace vb {

template <typename T> class ActiveInstance {
public:
  ActiveInstance(const ActiveInstance &) = delete;
  ActiveInstance &operator=(const ActiveInstance &) = delete;

  static T *Active() { return Instances().empty() ? nullptr : Instances().back(); }

protected:
  ActiveInstance() { Instances().push_back(static_cast<T *>(this)); }
  ~ActiveInstance() {
    auto &all = Instances();
    all.erase(std::remove(all.begin(), all.end(), static_cast<T *>(this)), all.end());
  }

private:
  static std::vector<T *> &Instances() {
    static std::vector<T *> instances;
    return instances;
  }
};

} // namespace vb
