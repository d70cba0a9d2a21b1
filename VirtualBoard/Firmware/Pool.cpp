// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Firmware/Pool.h"

#include <cstdlib>
#include <cstring>

namespace vb {

// What a buffer holds before its owner writes it.
constexpr uint8_t kFreshPoolFill = 0xAF;

Pool::Pool(std::vector<uint64_t> failingCalls)
    : failing_(failingCalls.begin(), failingCalls.end()) {}

Pool::~Pool() {
  for (auto &[buffer, size] : buffers_) {
    std::free(buffer);
  }
}

bool Pool::CountCall() {
  calls_++;
  return failing_.count(calls_) != 0;
}

void *Pool::Take(size_t size) {
  // A zero-byte request still gets a buffer of its own, as UEFI pool gives.
  void *buffer = std::malloc(size == 0 ? 1 : size);
  if (buffer == nullptr) {
    return nullptr;
  }
  std::memset(buffer, kFreshPoolFill, size);
  buffers_[buffer] = size;
  freed_.erase(buffer);
  return buffer;
}

Pool::FreeResult Pool::Give(void *buffer) {
  auto it = buffers_.find(buffer);
  if (it == buffers_.end()) {
    return freed_.count(buffer) != 0 ? FreeResult::AlreadyFreed : FreeResult::NeverTaken;
  }
  buffers_.erase(it);
  std::free(buffer);
  freed_.insert(buffer);
  return FreeResult::Freed;
}

} // namespace vb
