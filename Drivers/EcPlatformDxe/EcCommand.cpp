/** @file
  EcCommand: the protocol's one function. It finds the command's routine,
  checks that the buffers the command needs are there and runs it. A code the
  table does not hold is not a command: it succeeds and nothing is sent.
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
  EC_COMMAND_ROUTINE Routine;
} EC_COMMAND_ENTRY;

STATIC constexpr EC_COMMAND_ENTRY mEcCommands[] = {
    {0x0020, EC_NEEDS_OUTPUT, EcRead0020},
    {0x0021, EC_NEEDS_INPUT, EcWrite0021},
    {0x0025, EC_NEEDS_INPUT, EcWrite0025},
    {0x0026, EC_NEEDS_BOTH, EcQuery0026},
    {0x0052, EC_NEEDS_INPUT, EcWrite0052},
    {0x0055, EC_NEEDS_OUTPUT, EcRead0055},
    {EC_CMD_SET_GPIO, EC_NEEDS_INPUT,
     [](CONST UINT8 *Input, UINT8 *) -> EFI_STATUS { return EcSetGpio(Input); }},
    // The GPIO number goes back to the caller in Output byte 0 whatever the outcome.
    {EC_CMD_GET_GPIO, EC_NEEDS_BOTH,
     [](CONST UINT8 *Input, UINT8 *Output) -> EFI_STATUS {
       Output[0] = Input[0];
       return EcGetGpio(Output);
     }},
    {0x0600, EC_NEEDS_OUTPUT, EcReadInfo},
    {0x0601, EC_NEEDS_OUTPUT, EcRead0601},
    {0x3E01, EC_NEEDS_OUTPUT, EcRead3E01},
    {0x3E02, EC_NEEDS_OUTPUT, EcRead3E02},
    {0x3E03, EC_NEEDS_OUTPUT, EcRead3E03},
    {0x3E06, EC_NEEDS_OUTPUT, EcRead3E06},
    {0x3E07, EC_NEEDS_OUTPUT, EcRead3E07},
    {0x3E09, EC_NEEDS_OUTPUT, EcRead3E09},
    {0x3E0A, EC_NEEDS_OUTPUT, EcRead3E0A},
    {0x3E0B, EC_NEEDS_INPUT, EcWrite3E0B},
    {0x3E0C, EC_NEEDS_OUTPUT, EcRead3E0C},
    {0x3E0D, EC_NEEDS_INPUT, EcWrite3E0D},
    {0x3E0E, EC_NEEDS_BOTH, EcQuery3E0E},
    {EC_CMD_BLOCK_WRITE, EC_NEEDS_INPUT,
     [](CONST UINT8 *Input, UINT8 *) -> EFI_STATUS { return EcBlockWrite(Input); }},
    {0x3E19, EC_NEEDS_INPUT, EcWrite3E19},
    {0x3E21, EC_NEEDS_INPUT, EcWrite3E21},
    {0x3FFF, EC_NEEDS_OUTPUT, EcReadVersion},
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
    return Entry.Routine(static_cast<CONST UINT8 *>(Input), static_cast<UINT8 *>(Output));
  }
  return EFI_SUCCESS;
}
