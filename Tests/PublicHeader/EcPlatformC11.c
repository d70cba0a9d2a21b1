// SPDX-License-Identifier: BSD-2-Clause-Patent
/*
  The protocol's public header as a C caller compiles it: first and alone, as
  C11 with every pedantic warning an error. The command table expands into C
  as well, and what a C compiler makes of the records is checked here again.
*/
#include <Protocol/EcPlatform.h>

typedef struct {
  UINT32 Code;
  UINTN InputSize;
  UINTN OutputSize;
} COMMAND_SIZES;

#define COMMAND_SIZES_ENTRY(Code, InputSize, OutputSize) {(Code), (InputSize), (OutputSize)},

static const COMMAND_SIZES mCommands[] = {EC_PLATFORM_COMMAND_TABLE(COMMAND_SIZES_ENTRY)};

STATIC_ASSERT(sizeof(mCommands) / sizeof(mCommands[0]) == 25, "25 commands");
STATIC_ASSERT(OFFSET_OF(EC_PLATFORM_PROTOCOL, EcCommand) == 16, "EcCommand after the signature");
STATIC_ASSERT(EC_BLOCK_ADDRESS(3, 0x1FFFF) == 0x0003FFFFu, "region index and offset");

const COMMAND_SIZES *EcPlatformC11Commands(void);
const COMMAND_SIZES *EcPlatformC11Commands(void) {
  return mCommands;
}
