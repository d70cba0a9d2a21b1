// SPDX-License-Identifier: BSD-2-Clause-Patent
// The board's functions that a driver image may call: every member of the
// tables the board hands it (boot services, the platform's protocols), kept
// with its parameter types. A host image calls them directly. An emulated
// image reaches them only through here, so that each argument arrives
// converted from its register as the function's type says, and a jump to any
// other host address is refused instead of run.
#pragma once

#include "CallWords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace vb {

class HostFunctions {
public:
  // Arguments travel in X0..X7; no function of the board's takes more.
  static constexpr size_t kMaxArguments = 8;

  template <class... F> void Add(F... functions) { (AddOne(functions), ...); }

  // What runs a function of another image that an emulated image calls (an
  // application calling the driver's protocol): false when none is there.
  using OtherImages =
      std::function<bool(uint64_t address, const Word (&words)[kMaxArguments], Word &result)>;
  void SetOtherImages(OtherImages run) { otherImages_ = std::move(run); }

  // Calls the function at `address` with its arguments taken from `words`;
  // false, with nothing called, when no function of the board's or of
  // another image is there.
  bool Call(uint64_t address, const Word (&words)[kMaxArguments], Word &result) const {
    auto it = functions_.find(address);
    if (it == functions_.end()) {
      return otherImages_ && otherImages_(address, words, result);
    }
    result = it->second.thunk(it->second.function, words);
    return true;
  }

private:
  using AnyFunction = void (*)();
  using Thunk = Word (*)(AnyFunction, const Word *);
  struct Entry {
    AnyFunction function;
    Thunk thunk;
  };

  // The call as the function's type declares it; a variadic function gets
  // its fixed arguments only.
  template <class R, class F, class... A, size_t... I>
  static Word Apply(F function, const Word *words, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      function(FromWord<A>(words[I])...);
      return 0;
    } else {
      return ToWord(function(FromWord<A>(words[I])...));
    }
  }

  template <class R, class... A> void AddOne(R (*function)(A...)) {
    Keep<R, R (*)(A...), A...>(function);
  }
  template <class R, class... A> void AddOne(R (*function)(A..., ...)) {
    Keep<R, R (*)(A..., ...), A...>(function);
  }

  template <class R, class F, class... A> void Keep(F function) {
    static_assert(sizeof...(A) <= kMaxArguments, "arguments past X7 are not carried");
    if (function == nullptr) {
      return;
    }
    functions_[reinterpret_cast<uintptr_t>(function)] = {
        reinterpret_cast<AnyFunction>(function), [](AnyFunction any, const Word *words) {
          return Apply<R, F, A...>(reinterpret_cast<F>(any), words,
                                   std::index_sequence_for<A...>{});
        }};
  }

  std::unordered_map<uint64_t, Entry> functions_;
  OtherImages otherImages_;
};

} // namespace vb
