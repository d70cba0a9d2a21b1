/** @file
  Block write: the bytes go to the EC in chunks of at most 29, each tried up to
  three times in a row. A chunk never crosses a 64 KiB region boundary, since
  each region has a code of its own.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

#include <Library/BaseMemoryLib.h>

namespace {

// A chunk's payload: the region's code, the number of bytes that follow this
// one, the 16-bit offset with the more-chunks flag, the data byte count, then
// the data.
constexpr UINTN EC_CHUNK_REGION_CODE = 0;
constexpr UINTN EC_CHUNK_FOLLOWING = 1;
constexpr UINTN EC_CHUNK_OFFSET = 2;
constexpr UINTN EC_CHUNK_COUNT = 4;
static_assert(EC_CHUNK_COUNT + 1 == EC_BLOCK_CHUNK_HEADER, "the chunk header");

// Codes of the four regions, indexed by address bits 16-23.
constexpr UINT8 mEcRegionCode[EC_BLOCK_REGIONS] = {0x04, 0x06, 0x13, 0x14};

// Bits 24-31 of the address are not sent; bits 16-23 select the region. A
// range that starts at or runs into a region without a code is refused whole,
// before anything is sent, so that nothing is half-written. An empty write
// still sends one chunk at its address.
BOOLEAN EcBlockRangeValid(IN UINT32 Address, IN UINT32 Length) {
  UINT64 End = (UINT64)(Address & 0x00FFFFFFu) + (Length != 0 ? Length : 1);
  return End <= (UINT64)EC_BLOCK_REGIONS * EC_BLOCK_REGION_SIZE;
}

} // namespace

EFI_STATUS EFIAPI EcBlockWrite(IN CONST UINT8 *Input) {
  UINT32 Address = EcGetLe32(&Input[OFFSET_OF(EC_BLOCK_WRITE_INPUT, Address)]);
  UINT32 Length = EcGetLe32(&Input[OFFSET_OF(EC_BLOCK_WRITE_INPUT, Length)]);
  CONST UINT8 *Data =
      (CONST UINT8 *)(UINTN)EcGetLe64(&Input[OFFSET_OF(EC_BLOCK_WRITE_INPUT, Data)]);

  // Bytes to send with no address to take them from would be read at address 0.
  if (!EcBlockRangeValid(Address, Length) || (Data == NULL && Length != 0)) {
    return EFI_INVALID_PARAMETER;
  }

  do {
    UINT32 Offset = Address & 0xFFFFu;
    UINT32 Count = Length < EC_BLOCK_CHUNK_DATA ? Length : EC_BLOCK_CHUNK_DATA;
    if (Offset + Count > EC_BLOCK_REGION_SIZE) {
      Count = EC_BLOCK_REGION_SIZE - Offset;
    }

    EC_POOL_BUFFER Chunk(AllocatePool(Count + EC_BLOCK_CHUNK_HEADER));
    if (Chunk.Get() == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }

    // The flag goes onto the full 16-bit offset, and the offset is the one
    // field the EC takes least-significant byte first.
    UINT8 *Payload = Chunk.Get();
    Payload[EC_CHUNK_REGION_CODE] = mEcRegionCode[(Address >> 16) & 0xFF];
    Payload[EC_CHUNK_FOLLOWING] = (UINT8)(EC_BLOCK_CHUNK_HEADER - EC_CHUNK_OFFSET + Count);
    EcPutLe16(&Payload[EC_CHUNK_OFFSET],
              (UINT16)(Offset | (Count < Length ? EC_BLOCK_MORE_CHUNKS_FLAG : 0)));
    Payload[EC_CHUNK_COUNT] = (UINT8)Count;
    if (Count != 0) {
      CopyMem(&Payload[EC_BLOCK_CHUNK_HEADER], Data, Count);
    }

    EFI_STATUS Status = EFI_SUCCESS;
    for (UINTN Attempt = 0; Attempt < EC_BLOCK_ATTEMPTS; Attempt++) {
      UINT8 Unused;
      UINTN ResponseLength = 0;
      Status = EcHostCommand(EC_CMD_BLOCK_WRITE, Payload, Count + EC_BLOCK_CHUNK_HEADER, &Unused,
                             &ResponseLength);
      if (!EFI_ERROR(Status)) {
        break;
      }
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }

    Address += Count;
    Data += Count;
    Length -= Count;
  } while (Length != 0);

  return EFI_SUCCESS;
}
