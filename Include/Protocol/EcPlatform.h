/** @file
  The EC platform protocol: one function through which firmware runs EC host
  commands, installed on the EC bus's I2C master handle.
**/
#ifndef PROTOCOL_EC_PLATFORM_H_
#define PROTOCOL_EC_PLATFORM_H_

#include <Uefi.h>

// clang-format off
#define EC_PLATFORM_PROTOCOL_GUID \
  {0x1422C857, 0x10C5, 0x43C5, {0xAB, 0x6D, 0x47, 0x15, 0x5A, 0xD1, 0x3D, 0xC5}}
// clang-format on

extern "C" EFI_GUID gEcPlatformProtocolGuid;

#define EC_PLATFORM_PROTOCOL_SIGNATURE 0x45435001u // 'E' 'C' 'P', revision 1

struct EC_PLATFORM_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EC_PLATFORM_COMMAND)(IN EC_PLATFORM_PROTOCOL *This, IN UINT32 Command,
                                                IN VOID *Input OPTIONAL, OUT VOID *Output OPTIONAL);

struct EC_PLATFORM_PROTOCOL {
  EFI_HANDLE ControllerHandle;
  UINT32 Signature;
  EC_PLATFORM_COMMAND EcCommand;
};

// Input record of the block-write command 0x3E10: little-endian. Callers may
// pass it unaligned, so the driver reads it byte by byte at these offsets.
typedef struct {
  UINT32 Address; // bits 23:16 region index, bits 15:0 offset within it
  UINT32 Length;  // bytes to write
  UINT64 Data;    // host address of the bytes
} EC_BLOCK_WRITE_INPUT;

static_assert(__builtin_offsetof(EC_BLOCK_WRITE_INPUT, Length) == 4, "Length");
static_assert(__builtin_offsetof(EC_BLOCK_WRITE_INPUT, Data) == 8, "Data");
static_assert(sizeof(EC_BLOCK_WRITE_INPUT) == 16, "block-write input record");

#endif // PROTOCOL_EC_PLATFORM_H_
