// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PI PCD protocol over a small dynamic-ex database: token space GUID and
// token number -> a typed value. It answers as a PCD database does: a token
// it does not hold reads as 0 (FALSE) and cannot be set (EFI_NOT_FOUND); an
// access of the wrong width is misuse (a `model` event) and reads as 0. Every
// typed get and set is a `pcd` event {op, token, value}, with `guid` when the
// token is outside the platform's token space and `status` when it fails.
#pragma once

#include "Core/Machine.h"
#include "Platform/ActiveInstance.h"

#include <Protocol/PiPcd.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vb {

class PcdProtocol : public ActiveInstance<PcdProtocol> {
public:
  PcdProtocol(Machine &machine, FirmwareCore &firmware);
  EFI_PCD_PROTOCOL *Interface() { return &interface_; }

  // Adds a token of `size` bytes (1 for a BOOLEAN) to the database.
  void Define(const EFI_GUID &space, UINTN token, size_t size, uint64_t value);
  std::optional<uint64_t> Value(const EFI_GUID &space, UINTN token) const;

  // PcdEcBusInitialized (BOOLEAN, token 0x160 of the platform's token space).
  void DefineEcBusInitialized(bool value);
  bool EcBusInitialized() const;

private:
  using GuidKey = std::array<uint8_t, sizeof(EFI_GUID)>;
  struct Token {
    size_t size;
    uint64_t value;
    std::vector<EFI_PCD_PROTOCOL_CALLBACK> callbacks;
  };
  struct Space {
    EFI_GUID guid;
    std::map<UINTN, Token> tokens;
  };

  static GuidKey Key(const EFI_GUID &guid);
  Space *FindSpace(const EFI_GUID *space);
  Token *Find(const EFI_GUID *space, UINTN token);
  uint64_t Get(const EFI_GUID *space, UINTN token, size_t size, bool boolean);
  EFI_STATUS Set(const EFI_GUID *space, UINTN token, size_t size, uint64_t value, bool boolean);
  void Emit(const char *op, const EFI_GUID *space, UINTN token, uint64_t value, bool boolean,
            EFI_STATUS status);

  static VOID EFIAPI SetSku(UINTN SkuId);
  template <typename T> static T EFIAPI GetValue(CONST EFI_GUID *Guid, UINTN TokenNumber);
  static BOOLEAN EFIAPI GetBool(CONST EFI_GUID *Guid, UINTN TokenNumber);
  static VOID *EFIAPI GetPtr(CONST EFI_GUID *Guid, UINTN TokenNumber);
  static UINTN EFIAPI GetSize(CONST EFI_GUID *Guid, UINTN TokenNumber);
  template <typename T>
  static EFI_STATUS EFIAPI SetValue(CONST EFI_GUID *Guid, UINTN TokenNumber, T Value);
  static EFI_STATUS EFIAPI SetBool(CONST EFI_GUID *Guid, UINTN TokenNumber, BOOLEAN Value);
  static EFI_STATUS EFIAPI SetPtr(CONST EFI_GUID *Guid, UINTN TokenNumber, UINTN *SizeOfValue,
                                  VOID *Buffer);
  static EFI_STATUS EFIAPI CallbackOnSet(CONST EFI_GUID *Guid, UINTN CallBackToken,
                                         EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
  static EFI_STATUS EFIAPI CancelCallback(CONST EFI_GUID *Guid, UINTN CallBackToken,
                                          EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
  static EFI_STATUS EFIAPI GetNextToken(CONST EFI_GUID *Guid, UINTN *TokenNumber);
  static EFI_STATUS EFIAPI GetNextTokenSpace(CONST EFI_GUID **Guid);

  Machine &machine_;
  EFI_PCD_PROTOCOL interface_;
  std::map<GuidKey, Space> spaces_;
};

} // namespace vb
