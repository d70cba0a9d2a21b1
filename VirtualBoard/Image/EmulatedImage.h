// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shipped image itself, AArch64 code run under CPU emulation (unicorn) at
// EL1 on the same board as the host build. Guest and host addresses are the
// same: the image lies in host memory where the PE loader put it, and the
// board's tables, buffers and pool reach it as they are. Its register
// accesses, its counter reads and its processor hints arrive at the same
// machine as the host build's; its calls into boot services and protocols
// run the board's functions; the board calls its entry, its protocol's
// functions and its notifications. A fault of the guest (an undefined
// instruction, an access to nothing, a jump out of the image, a register
// access the emulator would not make as one access of its width) is a
// `fault` event naming the place from the linker map, then a halt: never a
// crash of the host, and never an unwind through the emulator.
#pragma once

#include "Image/DriverImage.h"

#include <memory>
#include <string>
#include <vector>

namespace vb {

class EmulatedImage final : public DriverImage {
public:
  // Needs the linker map beside the image (EcPlatformDxe.map beside
  // EcPlatformDxe.efi). Throws std::runtime_error naming the path if either
  // cannot be loaded.
  static std::unique_ptr<EmulatedImage> Load(const std::string &path,
                                             const std::vector<uint8_t> &file, Machine &machine,
                                             const ImageSettings &settings);
  // An application written against the protocols (EcTool.efi, its linker map
  // beside it): no device, setting or processor hint of the board's is
  // reached from it, only the system table it is started with and the
  // protocols found there, the emulated driver's included.
  static std::unique_ptr<EmulatedImage>
  LoadApplication(const std::string &path, const std::vector<uint8_t> &file, Machine &machine);
  // What Load checks, without an emulator: the image placed and relocated,
  // its symbols read and of the same build. Returns the symbol file read.
  static std::string Check(const std::string &path, const std::vector<uint8_t> &file);
  ~EmulatedImage() override;

  // Runs the image's function at `function` with its arguments as another
  // emulated image passed them in X0..X7.
  Word CallWords(uint64_t function, const Word (&arguments)[HostFunctions::kMaxArguments]);

  // Keeps the engine and the code it has translated.
  void Reset(Machine &machine, const ImageSettings &settings) override;
  // A variable of the image by its linker-map name.
  void *Variable(const char *name) override;
  std::pair<uintptr_t, uintptr_t> AddressRange() const override;

protected:
  EFI_IMAGE_ENTRY_POINT EntryPoint() const override;
  Word Invoke(uintptr_t function, const Word *arguments, size_t count,
              const NativeCall &native) override;

private:
  struct Engine;
  // The image placed, with its stack and the processor's hooks.
  static std::unique_ptr<Engine> Start(const std::string &path, const std::vector<uint8_t> &file,
                                       Machine &machine);
  explicit EmulatedImage(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
};

} // namespace vb
