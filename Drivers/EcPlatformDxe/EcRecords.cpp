/** @file
  The EC commands with a fixed-size answer, those that only send, and the
  firmware version text: the plain commands, which send the caller's input
  as it is, and those with a layout of their own. The EC's fields are
  most-significant byte first, the caller's records little-endian and packed.
**/
#include "EcPlatformDxe.h"

#include <Library/BaseMemoryLib.h>

// Turns the answer's data bytes into the caller's output record; NULL hands
// them over as received.
typedef VOID (*EC_OUTPUT_CONVERT)(IN CONST UINT8 *Data, OUT UINT8 *Output);

enum EC_PAYLOAD_SOURCE {
  EcPayloadFromCaller, // the given bytes, possibly none
  EcPayloadZeroByte,   // one zero byte, in a pool buffer of its own
};

// A command whose answer has a fixed size. The data arrive in a zero-filled
// buffer of that size and are always converted over the whole of it, so bytes
// the EC did not send count as 0.
STATIC EFI_STATUS EcReadFixed(IN UINT16 Command, IN EC_PAYLOAD_SOURCE Source,
                              IN CONST UINT8 *Payload, IN UINTN PayloadLength, IN UINTN Expected,
                              OUT UINT8 *Output, IN EC_OUTPUT_CONVERT Convert) {
  EC_POOL_BUFFER Data(AllocateZeroPool(Expected));
  if (Data.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EC_POOL_BUFFER ZeroByte(Source == EcPayloadZeroByte ? AllocateZeroPool(1) : NULL);
  if (Source == EcPayloadZeroByte) {
    if (ZeroByte.Get() == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    Payload = ZeroByte.Get();
    PayloadLength = 1;
  }

  UINTN Length = Expected;
  EFI_STATUS Status = EcHostCommand(Command, Payload, PayloadLength, Data.Get(), &Length);
  if (!EFI_ERROR(Status)) {
    if (Convert != NULL) {
      Convert(Data.Get(), Output);
    } else {
      CopyMem(Output, Data.Get(), Expected);
    }
  }
  return Status;
}

// A command that only sends: the EC must answer with no data at all.
STATIC EFI_STATUS EcSend(IN UINT16 Command, IN CONST UINT8 *Payload, IN UINTN PayloadLength) {
  UINT8 Unused;
  UINTN Length = 0;
  return EcHostCommand(Command, Payload, PayloadLength, &Unused, &Length);
}

STATIC VOID EcConvertBe16(IN CONST UINT8 *Data, OUT UINT8 *Output) {
  EcPutLe16(Output, EcGetBe16(Data));
}
STATIC VOID EcConvertBe32(IN CONST UINT8 *Data, OUT UINT8 *Output) {
  EcPutLe32(Output, EcGetBe32(Data));
}

EFI_STATUS EFIAPI EcPlainCommand(IN UINT16 Command, IN CONST UINT8 *Input, IN UINTN Sent,
                                 OUT UINT8 *Output, IN UINTN AnswerSize, IN EC_ANSWER_ORDER Order) {
  if (AnswerSize == 0) {
    return EcSend(Command, Input, Sent);
  }
  return EcReadFixed(Command, EcPayloadFromCaller, Input, Sent, AnswerSize, Output,
                     Order == EcAnswerBe32   ? EcConvertBe32
                     : Order == EcAnswerBe16 ? EcConvertBe16
                                             : NULL);
}

// The payloads of 0x0021, 0x0025 and 0x3E0D are the caller's input record
// with its numbers turned into the EC's order, field for field.
EFI_STATUS EFIAPI EcWrite0021(IN CONST UINT8 *Input, OUT UINT8 *) {
  CONST UINTN Value = OFFSET_OF(EC_WRITE_0021_INPUT, Value);
  CONST UINTN Byte = OFFSET_OF(EC_WRITE_0021_INPUT, Byte);
  UINT8 Payload[sizeof(EC_WRITE_0021_INPUT)];
  EcPutBe32(&Payload[Value], EcGetLe32(&Input[Value]));
  Payload[Byte] = Input[Byte];
  return EcSend(EC_CMD_WRITE_0021, Payload, sizeof(Payload));
}

EFI_STATUS EFIAPI EcWrite0025(IN CONST UINT8 *Input, OUT UINT8 *) {
  CONST UINTN Value = OFFSET_OF(EC_WRITE_0025_INPUT, Value);
  CONST UINTN Bytes = OFFSET_OF(EC_WRITE_0025_INPUT, Bytes);
  UINT8 Payload[sizeof(EC_WRITE_0025_INPUT)];
  EcPutBe16(&Payload[Value], EcGetLe16(&Input[Value]));
  CopyMem(&Payload[Bytes], &Input[Bytes], sizeof(EC_WRITE_0025_INPUT{}.Bytes));
  return EcSend(EC_CMD_WRITE_0025, Payload, sizeof(Payload));
}

EFI_STATUS EFIAPI EcRead0055(IN CONST UINT8 *, OUT UINT8 *Output) {
  return EcReadFixed(EC_CMD_READ_0055, EcPayloadFromCaller, NULL, 0, sizeof(EC_READ_0055_OUTPUT),
                     Output, [](CONST UINT8 *Data, UINT8 *Record) {
                       CONST UINTN Byte = OFFSET_OF(EC_READ_0055_OUTPUT, Byte);
                       CONST UINTN Value = OFFSET_OF(EC_READ_0055_OUTPUT, Value);
                       Record[Byte] = Data[Byte];
                       EcPutLe32(&Record[Value], EcGetBe32(&Data[Value]));
                     });
}

// The 40-byte information record: two 16-bit values, four text fields of at
// most seven characters that always end in 0, and a 32-bit value.
EFI_STATUS EFIAPI EcReadInfo(IN CONST UINT8 *, OUT UINT8 *Output) {
  return EcReadFixed(EC_CMD_READ_INFO, EcPayloadZeroByte, NULL, 0, sizeof(EC_READ_INFO_OUTPUT),
                     Output, [](CONST UINT8 *Data, UINT8 *Record) {
                       // The EC's fields lie at the record's offsets.
                       STATIC constexpr UINTN Words[] = {OFFSET_OF(EC_READ_INFO_OUTPUT, Word0),
                                                         OFFSET_OF(EC_READ_INFO_OUTPUT, Word1)};
                       STATIC constexpr UINTN Texts[] = {OFFSET_OF(EC_READ_INFO_OUTPUT, Text0),
                                                         OFFSET_OF(EC_READ_INFO_OUTPUT, Text1),
                                                         OFFSET_OF(EC_READ_INFO_OUTPUT, Text2),
                                                         OFFSET_OF(EC_READ_INFO_OUTPUT, Text3)};
                       for (UINTN Offset : Words) {
                         EcPutLe16(&Record[Offset], EcGetBe16(&Data[Offset]));
                       }
                       for (UINTN Offset : Texts) {
                         CopyMem(&Record[Offset], &Data[Offset], EC_INFO_TEXT_SIZE - 1);
                         Record[Offset + EC_INFO_TEXT_SIZE - 1] = 0;
                       }
                       CONST UINTN Value = OFFSET_OF(EC_READ_INFO_OUTPUT, Value);
                       EcPutLe32(&Record[Value], EcGetBe32(&Data[Value]));
                     });
}

EFI_STATUS EFIAPI EcRead0601(IN CONST UINT8 *, OUT UINT8 *Output) {
  return EcReadFixed(EC_CMD_READ_0601, EcPayloadZeroByte, NULL, 0, sizeof(EC_READ_0601_OUTPUT),
                     Output, [](CONST UINT8 *Data, UINT8 *Record) {
                       for (UINTN Index = 0; Index < ARRAY_SIZE(EC_READ_0601_OUTPUT{}.Words);
                            Index++) {
                         EcConvertBe16(&Data[2 * Index], &Record[2 * Index]);
                       }
                     });
}

EFI_STATUS EFIAPI EcWrite3E0D(IN CONST UINT8 *Input, OUT UINT8 *) {
  CONST UINTN Value0 = OFFSET_OF(EC_WRITE_3E0D_INPUT, Value0);
  CONST UINTN Value1 = OFFSET_OF(EC_WRITE_3E0D_INPUT, Value1);
  CONST UINTN Bytes = OFFSET_OF(EC_WRITE_3E0D_INPUT, Bytes);
  UINT8 Payload[sizeof(EC_WRITE_3E0D_INPUT)];
  EcPutBe32(&Payload[Value0], EcGetLe32(&Input[Value0]));
  EcPutBe32(&Payload[Value1], EcGetLe32(&Input[Value1]));
  CopyMem(&Payload[Bytes], &Input[Bytes], sizeof(EC_WRITE_3E0D_INPUT{}.Bytes));
  return EcSend(EC_CMD_WRITE_3E0D, Payload, sizeof(Payload));
}

// The version text: as many bytes as the EC sent, then a terminating 0, so the
// caller's buffer needs room for the whole record. Nothing past the 0 is
// written.
#define EC_VERSION_MAX_LENGTH (EC_VERSION_TEXT_SIZE - 1)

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
