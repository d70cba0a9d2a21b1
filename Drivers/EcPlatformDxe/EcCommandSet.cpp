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

EFI_STATUS EFIAPI EcWrite0021(IN CONST UINT8 *Input, OUT UINT8 *) {
  UINT8 Payload[5];
  EcPutBe32(&Payload[0], EcGetLe32(&Input[0]));
  Payload[4] = Input[4];
  return EcSend(0x0021, Payload, sizeof(Payload));
}

EFI_STATUS EFIAPI EcWrite0025(IN CONST UINT8 *Input, OUT UINT8 *) {
  UINT8 Payload[4];
  EcPutBe16(&Payload[0], EcGetLe16(&Input[0]));
  Payload[2] = Input[2];
  Payload[3] = Input[3];
  return EcSend(0x0025, Payload, sizeof(Payload));
}

EFI_STATUS EFIAPI EcRead0055(IN CONST UINT8 *, OUT UINT8 *Output) {
  return EcReadFixed(0x0055, EcPayloadFromCaller, NULL, 0, 5, Output,
                     [](CONST UINT8 *Data, UINT8 *Record) {
                       Record[0] = Data[0];
                       EcPutLe32(&Record[1], EcGetBe32(&Data[1]));
                     });
}

// The 40-byte information record: two 16-bit values, four text fields of at
// most seven characters that always end in 0, and a 32-bit value.
#define EC_INFO_SIZE        40
#define EC_INFO_TEXT_FIRST  4
#define EC_INFO_TEXT_FIELDS 4
#define EC_INFO_TEXT_SIZE   8

EFI_STATUS EFIAPI EcReadInfo(IN CONST UINT8 *, OUT UINT8 *Output) {
  return EcReadFixed(0x0600, EcPayloadZeroByte, NULL, 0, EC_INFO_SIZE, Output,
                     [](CONST UINT8 *Data, UINT8 *Record) {
                       EcPutLe16(&Record[0], EcGetBe16(&Data[0]));
                       EcPutLe16(&Record[2], EcGetBe16(&Data[2]));
                       for (UINTN Field = 0; Field < EC_INFO_TEXT_FIELDS; Field++) {
                         UINTN Offset = EC_INFO_TEXT_FIRST + Field * EC_INFO_TEXT_SIZE;
                         CopyMem(&Record[Offset], &Data[Offset], EC_INFO_TEXT_SIZE - 1);
                         Record[Offset + EC_INFO_TEXT_SIZE - 1] = 0;
                       }
                       EcPutLe32(&Record[36], EcGetBe32(&Data[36]));
                     });
}

EFI_STATUS EFIAPI EcRead0601(IN CONST UINT8 *, OUT UINT8 *Output) {
  return EcReadFixed(0x0601, EcPayloadZeroByte, NULL, 0, 14, Output,
                     [](CONST UINT8 *Data, UINT8 *Record) {
                       for (UINTN Index = 0; Index < 7; Index++) {
                         EcConvertBe16(&Data[2 * Index], &Record[2 * Index]);
                       }
                     });
}

EFI_STATUS EFIAPI EcWrite3E0D(IN CONST UINT8 *Input, OUT UINT8 *) {
  UINT8 Payload[10];
  EcPutBe32(&Payload[0], EcGetLe32(&Input[0]));
  EcPutBe32(&Payload[4], EcGetLe32(&Input[4]));
  Payload[8] = Input[8];
  Payload[9] = Input[9];
  return EcSend(0x3E0D, Payload, sizeof(Payload));
}

// The version text: as many bytes as the EC sent, then a terminating 0, so the
// caller's buffer needs room for 20 bytes. Nothing past the 0 is written.
#define EC_VERSION_MAX_LENGTH 19

EFI_STATUS EFIAPI EcReadVersion(IN CONST UINT8 *, OUT UINT8 *Output) {
  EC_POOL_BUFFER Text(AllocateZeroPool(EC_VERSION_MAX_LENGTH));
  if (Text.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  UINTN Length = EC_VERSION_MAX_LENGTH;
  EFI_STATUS Status = EcHostCommand(0x3FFF, NULL, 0, Text.Get(), &Length);
  if (!EFI_ERROR(Status)) {
    CopyMem(Output, Text.Get(), Length);
    Output[Length] = 0;
  }
  return Status;
}
