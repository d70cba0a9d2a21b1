/** @file
  EcCommand: the protocol's one function. It finds the command in the table,
  checks that the buffers the command needs are there and runs it: a plain
  command by its sizes, any other by its routine. A code the table does not
  hold is not a command: it succeeds and nothing is sent.
**/
#include "EcPlatformDxe.h"

enum : UINT8 {
  EC_NEEDS_INPUT = 0x01,
  EC_NEEDS_OUTPUT = 0x02,
  EC_NEEDS_BOTH = EC_NEEDS_INPUT | EC_NEEDS_OUTPUT,
};

typedef struct {
  UINT32 Code;
  UINT8 Needs;
  // A plain command (no routine): how many input bytes go out as they are,
  // and the answer's size and order.
  UINT8 Sent;
  UINT8 AnswerSize;
  EC_ANSWER_ORDER Order;
  EC_COMMAND_ROUTINE Routine;
} EC_COMMAND_ENTRY;

// A plain command needs the input it sends from and the output its answer
// goes to.
STATIC constexpr EC_COMMAND_ENTRY EcPlain(UINT32 Code, UINT8 Sent, UINT8 AnswerSize,
                                          EC_ANSWER_ORDER Order = EcAnswerAsReceived) {
  CONST UINT8 Needs = (Sent != 0 ? EC_NEEDS_INPUT : 0) | (AnswerSize != 0 ? EC_NEEDS_OUTPUT : 0);
  return {Code, Needs, Sent, AnswerSize, Order, NULL};
}

STATIC constexpr EC_COMMAND_ENTRY EcRoutine(UINT32 Code, UINT8 Needs, EC_COMMAND_ROUTINE Routine) {
  return {Code, Needs, 0, 0, EcAnswerAsReceived, Routine};
}

STATIC constexpr EC_COMMAND_ENTRY mEcCommands[] = {
    EcPlain(0x0020, 0, 4, EcAnswerBe32),
    EcRoutine(0x0021, EC_NEEDS_INPUT, EcWrite0021),
    EcRoutine(0x0025, EC_NEEDS_INPUT, EcWrite0025),
    EcPlain(0x0026, 2, 2, EcAnswerBe16),
    EcPlain(0x0052, 1, 0),
    EcRoutine(0x0055, EC_NEEDS_OUTPUT, EcRead0055),
    EcRoutine(EC_CMD_SET_GPIO, EC_NEEDS_INPUT,
              [](CONST UINT8 *Input, UINT8 *) -> EFI_STATUS { return EcSetGpio(Input); }),
    // The GPIO number goes back to the caller in Output byte 0 whatever the outcome.
    EcRoutine(EC_CMD_GET_GPIO, EC_NEEDS_BOTH,
              [](CONST UINT8 *Input, UINT8 *Output) -> EFI_STATUS {
                Output[0] = Input[0];
                return EcGetGpio(Output);
              }),
    EcRoutine(0x0600, EC_NEEDS_OUTPUT, EcReadInfo),
    EcRoutine(0x0601, EC_NEEDS_OUTPUT, EcRead0601),
    EcPlain(0x3E01, 0, 2, EcAnswerBe16),
    EcPlain(0x3E02, 0, 11),
    EcPlain(0x3E03, 0, 3),
    EcPlain(0x3E06, 0, 1),
    EcPlain(0x3E07, 0, 4), // in the order received, unlike 0x0020
    EcPlain(0x3E09, 0, 1),
    EcPlain(0x3E0A, 0, 1),
    EcPlain(0x3E0B, 1, 0),
    EcPlain(0x3E0C, 0, 2), // in the order received, unlike 0x3E01
    EcRoutine(0x3E0D, EC_NEEDS_INPUT, EcWrite3E0D),
    EcPlain(0x3E0E, 1, 1),
    EcRoutine(EC_CMD_BLOCK_WRITE, EC_NEEDS_INPUT,
              [](CONST UINT8 *Input, UINT8 *) -> EFI_STATUS { return EcBlockWrite(Input); }),
    EcPlain(0x3E19, 1, 0),
    EcPlain(0x3E21, 1, 0),
    EcRoutine(0x3FFF, EC_NEEDS_OUTPUT, EcReadVersion),
};

static_assert(ARRAY_SIZE(mEcCommands) == 25, "the EC command set");

EFI_STATUS EFIAPI EcCommand(IN EC_PLATFORM_PROTOCOL *This, IN UINT32 Command,
                            IN VOID *Input OPTIONAL, OUT VOID *Output OPTIONAL) {
  (VOID) This;

  // All 32 bits are compared: 0x00010020 is not 0x0020.
  for (CONST EC_COMMAND_ENTRY &Entry : mEcCommands) {
    if (Entry.Code != Command) {
      continue;
    }
    if (((Entry.Needs & EC_NEEDS_INPUT) != 0 && Input == NULL) ||
        ((Entry.Needs & EC_NEEDS_OUTPUT) != 0 && Output == NULL)) {
      return EFI_INVALID_PARAMETER;
    }
    CONST UINT8 *In = static_cast<CONST UINT8 *>(Input);
    UINT8 *Out = static_cast<UINT8 *>(Output);
    if (Entry.Routine == NULL) {
      return EcPlainCommand((UINT16)Entry.Code, In, Entry.Sent, Out, Entry.AnswerSize, Entry.Order);
    }
    return Entry.Routine(In, Out);
  }
  return EFI_SUCCESS;
}
