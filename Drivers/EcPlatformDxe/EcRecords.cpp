/** @file
  The callers' records and the EC's payloads and answers: the one path that
  turns a fixed-size input record into a payload and an answer into an output
  record by where their numbers lie, and the two records with text, which
  need more than byte order. The EC's numbers are most-significant byte
  first, the caller's records little-endian and packed.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

#include <Library/BaseMemoryLib.h>

namespace {

// Copies a record of Size bytes and reverses the bytes of each number the
// runs name: host order to the EC's and back are the same turn.
VOID EcCopyRecord(IN CONST EC_NUMBER_RUN *Runs, IN CONST UINT8 *From, OUT UINT8 *To,
                  IN UINTN Size) {
  if (Size == 0) {
    return;
  }
  CopyMem(To, From, Size);
  for (UINTN Run = 0; Run < EC_RECORD_NUMBER_RUNS; Run++) {
    CONST UINTN Width = Runs[Run].Width;
    for (UINTN Number = 0; Number < Runs[Run].Count; Number++) {
      CONST UINTN Offset = Runs[Run].Offset + Number * Width;
      for (UINTN Byte = 0; Byte < Width; Byte++) {
        To[Offset + Byte] = From[Offset + Width - 1 - Byte];
      }
    }
  }
}

// The information record: two 16-bit values, four text fields and a 32-bit
// value, asked for with the zero byte.
constexpr EC_RECORD_FORMAT mEcInfoFormat = {EcPayloadZeroByte,
                                            {},
                                            {EC_NUMBER(EC_READ_INFO_OUTPUT, Word0),
                                             EC_NUMBER(EC_READ_INFO_OUTPUT, Word1),
                                             EC_NUMBER(EC_READ_INFO_OUTPUT, Value)}};
static_assert(EcRecordFormatFits(mEcInfoFormat, 0, sizeof(EC_READ_INFO_OUTPUT)),
              "the information record's numbers");

constexpr UINTN mEcInfoTexts[] = {
    OFFSET_OF(EC_READ_INFO_OUTPUT, Text0), OFFSET_OF(EC_READ_INFO_OUTPUT, Text1),
    OFFSET_OF(EC_READ_INFO_OUTPUT, Text2), OFFSET_OF(EC_READ_INFO_OUTPUT, Text3)};

constexpr UINTN EC_VERSION_MAX_LENGTH = EC_VERSION_TEXT_SIZE - 1;

} // namespace

EFI_STATUS EFIAPI EcRecordCommand(IN UINT16 Command, IN CONST EC_RECORD_FORMAT *Format,
                                  IN CONST UINT8 *Input, IN UINTN InputSize, OUT UINT8 *Output,
                                  IN UINTN OutputSize) {
  EC_POOL_BUFFER Answer(OutputSize != 0 ? AllocateZeroPool(OutputSize) : NULL);
  if (OutputSize != 0 && Answer.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  // Only a record with numbers needs a copy in the EC's order.
  UINT8 Record[EC_MAX_INPUT_RECORD_SIZE];
  CONST UINT8 *Payload = Input;
  if (EcHasNumbers(Format->InputNumbers)) {
    EcCopyRecord(Format->InputNumbers, Input, Record, InputSize);
    Payload = Record;
  }
  UINTN PayloadLength = InputSize;
  EC_POOL_BUFFER ZeroByte(Format->Payload == EcPayloadZeroByte ? AllocateZeroPool(1) : NULL);
  if (Format->Payload == EcPayloadZeroByte) {
    if (ZeroByte.Get() == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    Payload = ZeroByte.Get();
    PayloadLength = 1;
  }

  UINT8 NoData;
  UINTN Length = OutputSize;
  EFI_STATUS Status = EcHostCommand(Command, Payload, PayloadLength,
                                    OutputSize != 0 ? Answer.Get() : &NoData, &Length);
  if (!EFI_ERROR(Status)) {
    EcCopyRecord(Format->OutputNumbers, Answer.Get(), Output, OutputSize);
  }
  return Status;
}

// Each text field holds at most seven characters and ends in 0, whatever the
// EC sent in its eighth byte.
EFI_STATUS EFIAPI EcReadInfo(IN CONST UINT8 *, OUT UINT8 *Output) {
  EFI_STATUS Status = EcRecordCommand(EC_CMD_READ_INFO, &mEcInfoFormat, NULL, 0, Output,
                                      sizeof(EC_READ_INFO_OUTPUT));
  if (!EFI_ERROR(Status)) {
    for (UINTN Offset : mEcInfoTexts) {
      Output[Offset + EC_INFO_TEXT_SIZE - 1] = 0;
    }
  }
  return Status;
}

// The version text: as many bytes as the EC sent, then a terminating 0, so the
// caller's buffer needs room for the whole record. Nothing past the 0 is
// written.
EFI_STATUS EFIAPI EcReadVersion(IN CONST UINT8 *, OUT UINT8 *Output) {
  EC_POOL_BUFFER Text(AllocateZeroPool(EC_VERSION_MAX_LENGTH));
  if (Text.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  UINTN Length = EC_VERSION_MAX_LENGTH;
  EFI_STATUS Status = EcHostCommand(EC_CMD_READ_VERSION, NULL, 0, Text.Get(), &Length);
  if (!EFI_ERROR(Status)) {
    CopyMem(Output, Text.Get(), Length);
    Output[Length] = 0;
  }
  return Status;
}
