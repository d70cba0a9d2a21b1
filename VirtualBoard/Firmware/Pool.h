// SPDX-License-Identifier: BSD-2-Clause-Patent
// Boot-services pool: every buffer handed out is tracked until it is freed, so
// that a step can show what is still outstanding, a buffer freed twice is told
// apart from one never handed out, and the k-th allocation call since
// power-on can be made to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <set>
#include <vector>

namespace vb {

class Pool {
public:
  explicit Pool(std::vector<uint64_t> failingCalls);
  ~Pool();
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // Counts one allocation call; true when this call is one that must fail.
  bool CountCall();
  // A fresh buffer. Its contents are not zero: firmware pool holds whatever
  // was there before, and code that relies on zeroes must say so.
  void *Take(size_t size);

  enum class FreeResult { Freed, AlreadyFreed, NeverTaken };
  FreeResult Give(void *buffer);

  uint64_t Outstanding() const { return buffers_.size(); }
  uint64_t Calls() const { return calls_; }

private:
  std::set<uint64_t> failing_;
  uint64_t calls_ = 0;
  // The entries below come and go with every buffer: their nodes are
  // recycled here rather than taken from the heap each time.
  std::pmr::unsynchronized_pool_resource nodes_;
  std::pmr::map<void *, size_t> buffers_{&nodes_};
  std::pmr::set<void *> freed_{&nodes_}; // addresses given back and not handed out again
};

} // namespace vb
