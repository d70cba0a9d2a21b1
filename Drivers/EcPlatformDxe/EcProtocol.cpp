/** @file
  EcCommand: the protocol's one function. It finds the command in the table,
  checks that the buffers the command needs are there and runs it: a command
  with fixed-size records by the record path, from where its numbers lie,
  any other by its routine. A code the table does not hold is not a command:
  it succeeds and nothing is sent.

  The table is the public header's: the codes and the sizes of the callers'
  records come from there, and a pointer is needed exactly when its record
  has a size. Only how each command is carried out is the driver's own.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

namespace {

// How a command is carried out: a routine of its own, or (no routine) the
// record path in the given format.
struct EC_COMMAND_HANDLING {
  EC_COMMAND_ROUTINE Routine;
  EC_RECORD_FORMAT Format;
};

struct EC_COMMAND_ENTRY {
  UINT32 Code;
  UINT8 InputSize;
  UINT8 OutputSize;
  EC_COMMAND_HANDLING Handling;
};

constexpr EC_COMMAND_HANDLING EcRoutine(EC_COMMAND_ROUTINE Routine) {
  return {Routine, {}};
}

// Records moved byte for byte both ways.
constexpr EC_COMMAND_HANDLING EcAsIs() {
  return {NULL, {}};
}

// The input record's numbers go to the EC in its order.
constexpr EC_COMMAND_HANDLING EcInputNumbers(EC_NUMBER_RUN First, EC_NUMBER_RUN Second = {}) {
  return {NULL, {EcPayloadInputRecord, {First, Second}, {}}};
}

// The answer's numbers come back into the output record in host order.
constexpr EC_COMMAND_HANDLING EcAnswerNumbers(EC_NUMBER_RUN Numbers,
                                              EC_PAYLOAD_SOURCE Payload = EcPayloadInputRecord) {
  return {NULL, {Payload, {}, {Numbers}}};
}

// A code without a case here stops the build: every command of the table is
// carried out somehow.
constexpr EC_COMMAND_HANDLING EcHandling(UINT32 Code) {
  switch (Code) {
  case EC_CMD_READ_0020:
    return EcAnswerNumbers(EC_NUMBER(EC_READ_0020_OUTPUT, Value));
  case EC_CMD_WRITE_0021:
    return EcInputNumbers(EC_NUMBER(EC_WRITE_0021_INPUT, Value));
  case EC_CMD_WRITE_0025:
    return EcInputNumbers(EC_NUMBER(EC_WRITE_0025_INPUT, Value));
  case EC_CMD_QUERY_0026:
    return EcAnswerNumbers(EC_NUMBER(EC_QUERY_0026_OUTPUT, Value));
  case EC_CMD_READ_0055:
    return EcAnswerNumbers(EC_NUMBER(EC_READ_0055_OUTPUT, Value));
  case EC_CMD_SET_GPIO:
    return EcRoutine([](CONST UINT8 *Input, UINT8 *) -> EFI_STATUS { return EcSetGpio(Input); });
  case EC_CMD_GET_GPIO:
    // The GPIO number goes back to the caller in Output byte 0 whatever the outcome.
    return EcRoutine([](CONST UINT8 *Input, UINT8 *Output) -> EFI_STATUS {
      Output[OFFSET_OF(EC_GET_GPIO_OUTPUT, Gpio)] = Input[OFFSET_OF(EC_GET_GPIO_INPUT, Gpio)];
      return EcGetGpio(Output);
    });
  case EC_CMD_READ_INFO:
    return EcRoutine(EcReadInfo);
  case EC_CMD_READ_0601:
    // Asked for with a zero byte, though the caller gives no input record.
    return EcAnswerNumbers(EC_NUMBERS(EC_READ_0601_OUTPUT, Words), EcPayloadZeroByte);
  case EC_CMD_READ_3E01:
    return EcAnswerNumbers(EC_NUMBER(EC_READ_3E01_OUTPUT, Value));
  case EC_CMD_WRITE_3E0D:
    return EcInputNumbers(EC_NUMBER(EC_WRITE_3E0D_INPUT, Value0),
                          EC_NUMBER(EC_WRITE_3E0D_INPUT, Value1));
  case EC_CMD_BLOCK_WRITE:
    return EcRoutine([](CONST UINT8 *Input, UINT8 *) -> EFI_STATUS { return EcBlockWrite(Input); });
  case EC_CMD_READ_VERSION:
    return EcRoutine(EcReadVersion);
  case EC_CMD_WRITE_0052:
  case EC_CMD_READ_3E02:
  case EC_CMD_READ_3E03:
  case EC_CMD_READ_3E06:
  case EC_CMD_READ_3E07: // in the order received, unlike 0x0020
  case EC_CMD_READ_3E09:
  case EC_CMD_READ_3E0A:
  case EC_CMD_WRITE_3E0B:
  case EC_CMD_READ_3E0C: // in the order received, unlike 0x3E01
  case EC_CMD_QUERY_3E0E:
  case EC_CMD_WRITE_3E19:
  case EC_CMD_WRITE_3E21:
    return EcAsIs();
  default:
    return EcRoutine((EC_COMMAND_ROUTINE)(UINTN)1); // not constant: no such command
  }
}

#define EC_DISPATCH_ENTRY(Code, InputSize, OutputSize)                                             \
  {(Code), (UINT8)(InputSize), (UINT8)(OutputSize), EcHandling(Code)},

constexpr EC_COMMAND_ENTRY mEcCommands[] = {EC_PLATFORM_COMMAND_TABLE(EC_DISPATCH_ENTRY)};

static_assert(ARRAY_SIZE(mEcCommands) == 25, "the EC command set");

constexpr BOOLEAN EcTableFits() {
  for (CONST EC_COMMAND_ENTRY &Entry : mEcCommands) {
    // A routine's row has an empty format, which always fits.
    if (!EcRecordFormatFits(Entry.Handling.Format, Entry.InputSize, Entry.OutputSize)) {
      return FALSE;
    }
  }
  return TRUE;
}

static_assert(EcTableFits(), "the record path's formats");

} // namespace

EFI_STATUS EFIAPI EcCommand(IN EC_PLATFORM_PROTOCOL *This, IN UINT32 Command,
                            IN VOID *Input OPTIONAL, OUT VOID *Output OPTIONAL) {
  (VOID) This;

  // All 32 bits are compared: 0x00010020 is not 0x0020.
  for (CONST EC_COMMAND_ENTRY &Entry : mEcCommands) {
    if (Entry.Code != Command) {
      continue;
    }
    if ((Entry.InputSize != 0 && Input == NULL) || (Entry.OutputSize != 0 && Output == NULL)) {
      return EFI_INVALID_PARAMETER;
    }
    CONST UINT8 *In = static_cast<CONST UINT8 *>(Input);
    UINT8 *Out = static_cast<UINT8 *>(Output);
    if (Entry.Handling.Routine != NULL) {
      return Entry.Handling.Routine(In, Out);
    }
    return EcRecordCommand((UINT16)Entry.Code, &Entry.Handling.Format, In, Entry.InputSize, Out,
                           Entry.OutputSize);
  }
  return EFI_SUCCESS;
}
