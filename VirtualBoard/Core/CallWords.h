// SPDX-License-Identifier: BSD-2-Clause-Patent
// Arguments and results of calls between the board and a driver image as the
// 64-bit registers that carry them on AArch64: pointers as their addresses,
// integers and enumerations widened from their own size, and back again
// narrowed to the type the function declares.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vb {

using Word = uint64_t;

template <class T> Word ToWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<Word>(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return static_cast<Word>(value);
  }
}

// Only the bits that the type holds count: a register carrying a UINT8 or a
// UINT32 may hold anything above them.
template <class T> T FromWord(Word word) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(word)); // NOLINT(performance-no-int-to-ptr)
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(word));
  } else {
    return static_cast<T>(word);
  }
}

} // namespace vb
