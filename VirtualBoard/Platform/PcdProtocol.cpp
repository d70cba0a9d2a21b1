// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Platform/PcdProtocol.h"

#include "Core/Hex.h"
#include "Core/StatusText.h"

#include <Guid/PlatformTokenSpace.h>

#include <cstring>

namespace vb {

// The initializer must follow EFI_PCD_PROTOCOL's member order. Every entry is static and reaches
// this object through Active(), so the firmware core passed here must be the active one during
// calls.
PcdProtocol::PcdProtocol(Machine &machine, FirmwareCore &firmware)
    : ActiveInstance(firmware),
      machine_(machine), interface_{&SetSku,           &GetValue<UINT8>,  &GetValue<UINT16>,
                                    &GetValue<UINT32>, &GetValue<UINT64>, &GetPtr,
                                    &GetBool,          &GetSize,          &SetValue<UINT8>,
                                    &SetValue<UINT16>, &SetValue<UINT32>, &SetValue<UINT64>,
                                    &SetPtr,           &SetBool,          &CallbackOnSet,
                                    &CancelCallback,   &GetNextToken,     &GetNextTokenSpace} {
  const EFI_PCD_PROTOCOL &p = interface_;
  machine.hostFunctions().Add(p.SetSku, p.Get8, p.Get16, p.Get32, p.Get64, p.GetPtr, p.GetBool,
                              p.GetSize, p.Set8, p.Set16, p.Set32, p.Set64, p.SetPtr, p.SetBool,
                              p.CallbackOnSet, p.CancelCallback, p.GetNextToken,
                              p.GetNextTokenSpace);
}

// The key is the GUID's 16 raw bytes, so two GUIDs name the same space exactly when all 16 bytes
// match.
PcdProtocol::GuidKey PcdProtocol::Key(const EFI_GUID &guid) {
  GuidKey key;
  std::memcpy(key.data(), &guid, key.size());
  return key;
}

void PcdProtocol::Define(const EFI_GUID &space, UINTN token, size_t size, uint64_t value) {
  // try_emplace keeps an existing space. Redefining a token replaces its size and value and drops
  // any callbacks registered on it.
  Space &entry = spaces_.try_emplace(Key(space), Space{space, {}}).first->second;
  entry.tokens[token] = Token{size, value, {}};
}

std::optional<uint64_t> PcdProtocol::Value(const EFI_GUID &space, UINTN token) const {
  // Find changes nothing, so calling it through const_cast leaves this object as it was.
  const Token *entry = const_cast<PcdProtocol *>(this)->Find(&space, token);
  // The stored value is returned whatever the token's size.
  return entry == nullptr ? std::nullopt : std::optional<uint64_t>(entry->value);
}

void PcdProtocol::DefineEcBusInitialized(bool value) {
  Define(gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED, sizeof(BOOLEAN),
         value ? 1 : 0);
}

bool PcdProtocol::EcBusInitialized() const {
  // An undefined token reads as false.
  return Value(gPlatformTokenSpaceGuid, PLATFORM_TOKEN_EC_BUS_INITIALIZED).value_or(0) != 0;
}

PcdProtocol::Space *PcdProtocol::FindSpace(const EFI_GUID *space) {
  // A null GUID names no space, so every lookup with it fails as not found.
  if (space == nullptr) {
    return nullptr;
  }
  auto it = spaces_.find(Key(*space));
  return it == spaces_.end() ? nullptr : &it->second;
}

PcdProtocol::Token *PcdProtocol::Find(const EFI_GUID *space, UINTN token) {
  Space *entry = FindSpace(space);
  if (entry == nullptr) {
    return nullptr;
  }
  auto found = entry->tokens.find(token);
  return found == entry->tokens.end() ? nullptr : &found->second;
}

void PcdProtocol::Emit(const char *op, const EFI_GUID *space, UINTN token, uint64_t value,
                       bool boolean, EFI_STATUS status) {
  // Put together only for a trace that keeps its events: a fuzz run counts them.
  if (machine_.trace().OnlyCounted("pcd")) {
    return;
  }
  Event event = {{"op", op}, {"token", Hex(token, 4)}};
  // Boolean tokens trace as true or false, others as the number; a failed get traces 0.
  event["value"] = boolean ? Event(value != 0) : Event(value);
  // The guid field appears only for a null GUID (as null) or for one other than the platform token
  // space.
  if (space == nullptr || std::memcmp(space, &gPlatformTokenSpaceGuid, sizeof(EFI_GUID)) != 0) {
    event["guid"] = space == nullptr ? Event(nullptr) : Event(GuidText(*space));
  }
  if (status != EFI_SUCCESS) {
    event["status"] = StatusName(status);
  }
  machine_.trace().Emit("pcd", std::move(event));
}

// Returns 0 whenever the lookup fails. A size mismatch, such as a 1-byte BOOLEAN token read
// through Get32, is reported as misuse. The event is emitted in every case.
uint64_t PcdProtocol::Get(const EFI_GUID *space, UINTN token, size_t size, bool boolean) {
  Token *entry = Find(space, token);
  uint64_t value = 0;
  EFI_STATUS status = EFI_SUCCESS;
  if (entry == nullptr) {
    status = EFI_NOT_FOUND;
  } else if (entry->size != size) {
    machine_.ModelReport("pcd", "token " + Hex(token, 4) + " of " + std::to_string(entry->size) +
                                    " bytes read as " + std::to_string(size));
    status = EFI_INVALID_PARAMETER;
  } else {
    value = entry->value;
  }
  Emit("get", space, token, value, boolean, status);
  return value;
}

// Even a failed set is traced, with the value the caller tried to write.
EFI_STATUS PcdProtocol::Set(const EFI_GUID *space, UINTN token, size_t size, uint64_t value,
                            bool boolean) {
  Token *entry = Find(space, token);
  EFI_STATUS status = EFI_SUCCESS;
  if (entry == nullptr) {
    status = EFI_NOT_FOUND;
  } else if (entry->size != size) {
    machine_.ModelReport("pcd", "token " + Hex(token, 4) + " of " + std::to_string(entry->size) +
                                    " bytes written as " + std::to_string(size));
    status = EFI_INVALID_PARAMETER;
  } else {
    entry->value = value;
  }
  Emit("set", space, token, value, boolean, status);
  if (status == EFI_SUCCESS) {
    // Copies: a callback may cancel itself or set the token again.
    auto callbacks = entry->callbacks;
    uint64_t data = entry->value;
    // Callbacks get a pointer to a local copy, so a callback that writes through it does not
    // change the stored value.
    for (auto callback : callbacks) {
      callback(const_cast<EFI_GUID *>(space), token, &data, size);
    }
  }
  return status;
}

VOID EFIAPI PcdProtocol::SetSku(UINTN) {
  // One SKU on this board: nothing to select.
}

template <typename T> T EFIAPI PcdProtocol::GetValue(CONST EFI_GUID *Guid, UINTN TokenNumber) {
  PcdProtocol *self = Active();
  // With no instance for the active core, gets read 0.
  return self == nullptr ? T{0} : static_cast<T>(self->Get(Guid, TokenNumber, sizeof(T), false));
}

BOOLEAN EFIAPI PcdProtocol::GetBool(CONST EFI_GUID *Guid, UINTN TokenNumber) {
  PcdProtocol *self = Active();
  return self != nullptr && self->Get(Guid, TokenNumber, sizeof(BOOLEAN), true) != 0;
}

VOID *EFIAPI PcdProtocol::GetPtr(CONST EFI_GUID *, UINTN) {
  return nullptr; // the database holds no pointer tokens
}

// Unlike the gets, a size query emits no trace event; 0 means either no instance or no such token.
UINTN EFIAPI PcdProtocol::GetSize(CONST EFI_GUID *Guid, UINTN TokenNumber) {
  PcdProtocol *self = Active();
  Token *entry = self == nullptr ? nullptr : self->Find(Guid, TokenNumber);
  return entry == nullptr ? 0 : entry->size;
}

template <typename T>
EFI_STATUS EFIAPI PcdProtocol::SetValue(CONST EFI_GUID *Guid, UINTN TokenNumber, T Value) {
  PcdProtocol *self = Active();
  return self == nullptr ? EFI_NOT_FOUND : self->Set(Guid, TokenNumber, sizeof(T), Value, false);
}

EFI_STATUS EFIAPI PcdProtocol::SetBool(CONST EFI_GUID *Guid, UINTN TokenNumber, BOOLEAN Value) {
  PcdProtocol *self = Active();
  // A BOOLEAN of 2 is stored as 1, and the event shows true.
  return self == nullptr ? EFI_NOT_FOUND
                         : self->Set(Guid, TokenNumber, sizeof(BOOLEAN), Value != 0, true);
}

EFI_STATUS EFIAPI PcdProtocol::SetPtr(CONST EFI_GUID *Guid, UINTN TokenNumber, UINTN *, VOID *) {
  PcdProtocol *self = Active();
  // No pointer tokens: a known token is of another type.
  return self != nullptr && self->Find(Guid, TokenNumber) != nullptr ? EFI_INVALID_PARAMETER
                                                                     : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI PcdProtocol::CallbackOnSet(CONST EFI_GUID *Guid, UINTN CallBackToken,
                                             EFI_PCD_PROTOCOL_CALLBACK CallBackFunction) {
  PcdProtocol *self = Active();
  // The null check comes before the lookup, so a null function is EFI_INVALID_PARAMETER even when
  // the token would not be found.
  if (CallBackFunction == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Token *entry = self == nullptr ? nullptr : self->Find(Guid, CallBackToken);
  if (entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  // There is no duplicate check: a function registered twice runs twice per set.
  entry->callbacks.push_back(CallBackFunction);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PcdProtocol::CancelCallback(CONST EFI_GUID *Guid, UINTN CallBackToken,
                                              EFI_PCD_PROTOCOL_CALLBACK CallBackFunction) {
  PcdProtocol *self = Active();
  Token *entry = self == nullptr ? nullptr : self->Find(Guid, CallBackToken);
  if (entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Removes only the first match, so a function registered twice needs two cancels.
  for (auto it = entry->callbacks.begin(); it != entry->callbacks.end(); ++it) {
    if (*it == CallBackFunction) {
      entry->callbacks.erase(it);
      return EFI_SUCCESS;
    }
  }
  // The token exists, but this function was never registered on it.
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI PcdProtocol::GetNextToken(CONST EFI_GUID *Guid, UINTN *TokenNumber) {
  PcdProtocol *self = Active();
  if (TokenNumber == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Dynamic-ex tokens are listed per token space; 0 asks for the first.
  const Space *space = self == nullptr ? nullptr : self->FindSpace(Guid);
  // With tokens 1, 5 and 9: 0 gives 1, and 1 gives 5. Both 9 and the unknown 4 end with 0 and
  // EFI_NOT_FOUND.
  if (space != nullptr && (*TokenNumber == 0 || space->tokens.count(*TokenNumber) != 0)) {
    auto next = *TokenNumber == 0 ? space->tokens.begin() : space->tokens.upper_bound(*TokenNumber);
    if (next != space->tokens.end()) {
      *TokenNumber = next->first;
      return EFI_SUCCESS;
    }
  }
  *TokenNumber = 0;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI PcdProtocol::GetNextTokenSpace(CONST EFI_GUID **Guid) {
  PcdProtocol *self = Active();
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (self == nullptr || self->spaces_.empty()) {
    *Guid = nullptr;
    return EFI_NOT_FOUND;
  }
  // Pointers handed back point at each stored Space's own guid, not at the caller's.
  auto next = self->spaces_.begin();
  // A null *Guid asks for the first space. Otherwise the walk resumes after the given one, and an
  // unknown GUID fails with *Guid left as it was.
  if (*Guid != nullptr) {
    next = self->spaces_.find(Key(**Guid));
    if (next == self->spaces_.end()) {
      return EFI_NOT_FOUND;
    }
    ++next;
  }
  *Guid = next == self->spaces_.end() ? nullptr : &next->second.guid;
  return next == self->spaces_.end() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

} // namespace vb
