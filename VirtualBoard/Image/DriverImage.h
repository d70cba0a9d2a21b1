// SPDX-License-Identifier: BSD-2-Clause-Patent
// The driver image on the board, of either kind, behind one interface: the
// host build of the driver (a shared object, the default and the fastest) or
// the shipped AArch64 PE image itself, run under CPU emulation. The board
// loads it, patches its settings, calls into it (its entry, its protocol's
// functions, its event notifications) and can put it back as it was loaded;
// both kinds reach the same machine and give the same trace.
#pragma once

#include "Core/CallWords.h"
#include "Core/Machine.h"

#include <Uefi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vb {

// The settings a patch tool would set in a built image.
struct ImageSettings {
  uint8_t debugPropertyMask = 0x21;
  std::optional<uint8_t> ecBusMutexId;    // nullopt: as built
  std::optional<uint8_t> ecBusMutexOwner; // nullopt: as built
  // The emulated image: the board serves each MicroSecondDelay exactly, as
  // the host image's timer library asks it to; false runs the image's own
  // loop on the counter. Fixed when the image is loaded. (A host image's
  // delays are as it was built.)
  bool boardServesDelays = true;
};

// What an image is started as: the board's driver, or an application that a
// scenario starts beside it.
enum class ImageKind { Driver, Application };

class DriverImage {
public:
  // Loads the file as the kind its first bytes name (an ELF shared object:
  // the host build; a PE32+ ARM64 image: emulated), bound to `machine`, with
  // `settings` applied. Throws std::runtime_error naming the path if the
  // file cannot be loaded or is neither kind.
  static std::unique_ptr<DriverImage> Load(const std::string &path, Machine &machine,
                                           const ImageSettings &settings);
  // An application image (a caller written against the protocols, such as
  // EcTool), of the kind its first bytes name, loaded without the seam or
  // settings: it uses only the system table it is started with. Throws
  // std::runtime_error naming the path.
  static std::unique_ptr<DriverImage> LoadApplication(const std::string &path, Machine &machine);
  // Where the application `name` is: a path as it is; a file name beside the
  // driver image at `driverPath`; a name without an extension ("EcTool") the
  // build of the driver's own kind there (EcTool.so beside a host image,
  // EcTool.efi beside a PE image).
  static std::string ApplicationPath(const std::string &name, const std::string &driverPath);
  // The file at `path` is a PE image (emulated), not a host build.
  static bool IsPeFile(const std::string &path);

  // Reads and checks the file as Load or LoadApplication would (its headers
  // and segments against its size, its machine, its kind), without running
  // anything; returns every file the load reads (the image, the symbols
  // beside a PE image, and a driver's dependency expression when it has
  // one). Throws std::runtime_error as they do.
  static std::vector<std::string> Check(const std::string &path, ImageKind kind);

  // The image next to the running program, or $EC_IMAGE when set.
  static std::string DefaultPath();
  // A file name without a directory names the file next to the running
  // program; a path is taken as it is.
  static std::string BesideProgram(const std::string &name);

  virtual ~DriverImage() = default;
  DriverImage(const DriverImage &) = delete;
  DriverImage &operator=(const DriverImage &) = delete;

  // Calls a function of the image (a protocol member, an event notification)
  // as the processor would; a halt of the processor leaves as Halted.
  template <class R, class... P, class... A> R Call(R (*function)(P...), A... args) {
    static_assert(sizeof...(P) == sizeof...(A), "one argument per parameter");
    const Word words[sizeof...(P) + 1] = {ToWord(static_cast<P>(args))...};
    auto native = [&]() -> Word {
      if constexpr (std::is_void_v<R>) {
        function(static_cast<P>(args)...);
        return 0;
      } else {
        return ToWord(function(static_cast<P>(args)...));
      }
    };
    const NativeCall call{
        [](const void *run) { return (*static_cast<const decltype(native) *>(run))(); }, &native};
    const Word result = Invoke(reinterpret_cast<uintptr_t>(function), words, sizeof...(P), call);
    if constexpr (!std::is_void_v<R>) {
      return FromWord<R>(result);
    }
  }

  // The image entry, with the image handle and the system table.
  EFI_STATUS Entry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE *systemTable) {
    return Call(EntryPoint(), imageHandle, systemTable);
  }

  // Puts every writable byte of the image back as it was right after loading
  // (module variables as a fresh load gives them), binds it to `machine` and
  // applies `settings`: a fresh load without a new object, its code kept
  // where it is. For a process that boots the same image many times, such as
  // a fuzzer whose coverage tables point into the image.
  virtual void Reset(Machine &machine, const ImageSettings &settings) = 0;

  // Where a variable of the image lives in this copy, by its name; nullptr
  // if the image has none of that name.
  virtual void *Variable(const char *name) = 0;

  // Where the image lies in memory: [first, second).
  virtual std::pair<uintptr_t, uintptr_t> AddressRange() const = 0;

  // The file a driver image was loaded from (Load).
  const std::string &Path() const { return path_; }
  // A driver's dependency expression in its binary form, read with the
  // image from the file its build wrote (ReadDepexFile); nullopt: none found.
  const std::optional<std::vector<uint8_t>> &Depex() const { return depex_; }

protected:
  DriverImage() = default;

  // The call of a host function with its own types, for the kind that runs
  // on the host.
  struct NativeCall {
    Word (*run)(const void *context);
    const void *context;
  };
  virtual EFI_IMAGE_ENTRY_POINT EntryPoint() const = 0;
  // Runs the image's function at `function` with `count` arguments.
  virtual Word Invoke(uintptr_t function, const Word *arguments, size_t count,
                      const NativeCall &native) = 0;

private:
  std::string path_;
  std::optional<std::vector<uint8_t>> depex_;
};

} // namespace vb
