/** @file
  Private declarations of the EC platform driver: the EC bus context and its
  set-up, the EC host-command exchange, the command set and the entry.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef EC_PLATFORM_DXE_H_
#define EC_PLATFORM_DXE_H_

#include <Uefi.h>
#include <Library/I2cLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/EcPlatform.h>

constexpr UINT8 EC_BUS_CONTROLLER = 6;
constexpr UINT32 EC_SLAVE_ADDRESS = 0x76;
// The bus clock asked of the EC bus's I2C master (SetBusFrequency) when the
// platform configuration names none. The driver's own exchanges run at the
// clock EcBusSetup programs into the controller (the I2C library's figure for
// controller 6), whatever the master is asked.
constexpr UINTN EC_MASTER_DEFAULT_BUS_HZ = 100000;

// The EC bus context, created at start-up; NULL if it could not be allocated.
extern I2C_CONTEXT *gEcBusContext;

// The one protocol record; the entry fills in ControllerHandle.
extern EC_PLATFORM_PROTOCOL gEcPlatformProtocol;

VOID EFIAPI EcBusSetup(VOID);
// Gives the context back, for an image that is about to be unloaded.
VOID EFIAPI EcBusTeardown(VOID);

//
// The host-command exchange: one request frame and its response (EcFrame.cpp
// gives their layout).
//
constexpr UINTN EC_MAX_PAYLOAD_LENGTH = 0xFFFF; // the frame's length field

// Data may be NULL when DataLength is 0. *ResponseLength is the room in
// Response on entry and the number of data bytes received on success.
EFI_STATUS EFIAPI EcHostCommand(IN UINT16 Command, IN CONST UINT8 *Data OPTIONAL,
                                IN UINTN DataLength, OUT UINT8 *Response,
                                IN OUT UINTN *ResponseLength);

//
// The command set: the codes and the callers' records are in the public
// header.
//
constexpr UINTN EC_GPIO_ATTEMPTS = 100;
constexpr UINTN EC_GPIO_RETRY_WAIT_US = 10000;

constexpr UINT32 EC_BLOCK_CHUNK_DATA = 29; // data bytes per chunk: a 34-byte payload
constexpr UINT32 EC_BLOCK_CHUNK_HEADER = 5;
constexpr UINT32 EC_BLOCK_ATTEMPTS = 3;
constexpr UINT32 EC_BLOCK_REGION_SIZE = 0x10000u;
constexpr UINT32 EC_BLOCK_MORE_CHUNKS_FLAG = 0x8000u;

EFI_STATUS EFIAPI EcCommand(IN EC_PLATFORM_PROTOCOL *This, IN UINT32 Command,
                            IN VOID *Input OPTIONAL, OUT VOID *Output OPTIONAL);

//
// Fixed-size records. A caller's record and what the EC takes or sends in its
// place differ only in the order of each number's bytes: least-significant
// first in the record, most-significant first at the EC. Every other byte is
// the same in both, so a record is described by where its numbers lie.
//

// Count numbers of Width bytes each, one after the other from Offset.
struct EC_NUMBER_RUN {
  UINT8 Offset;
  UINT8 Width;
  UINT8 Count;
};

// One field of a record, and every element of an array field.
#define EC_NUMBER(Record, Field)                                                                   \
  { OFFSET_OF(Record, Field), sizeof(Record{}.Field), 1 }
#define EC_NUMBERS(Record, Field)                                                                  \
  { OFFSET_OF(Record, Field), sizeof(Record{}.Field[0]), ARRAY_SIZE(Record{}.Field) }

constexpr UINTN EC_RECORD_NUMBER_RUNS = 3;
// Room for an input record whose numbers the record path turns.
constexpr UINTN EC_MAX_INPUT_RECORD_SIZE = 16;

enum EC_PAYLOAD_SOURCE : UINT8 {
  EcPayloadInputRecord, // the caller's input record, none for a size of 0
  EcPayloadZeroByte,    // one zero byte, in a pool buffer of its own
};

// Runs left unused have a Count of 0.
struct EC_RECORD_FORMAT {
  EC_PAYLOAD_SOURCE Payload;
  EC_NUMBER_RUN InputNumbers[EC_RECORD_NUMBER_RUNS];
  EC_NUMBER_RUN OutputNumbers[EC_RECORD_NUMBER_RUNS];
};

constexpr BOOLEAN EcHasNumbers(IN CONST EC_NUMBER_RUN *Runs) {
  for (UINTN Index = 0; Index < EC_RECORD_NUMBER_RUNS; Index++) {
    if (Runs[Index].Count != 0) {
      return TRUE;
    }
  }
  return FALSE;
}

constexpr BOOLEAN EcNumbersFit(IN CONST EC_NUMBER_RUN *Runs, IN UINTN RecordSize) {
  for (UINTN Index = 0; Index < EC_RECORD_NUMBER_RUNS; Index++) {
    if ((UINTN)Runs[Index].Offset + (UINTN)Runs[Index].Width * Runs[Index].Count > RecordSize) {
      return FALSE;
    }
  }
  return TRUE;
}

// What EcRecordCommand relies on, checked where each format is written: every
// number lies inside its record, an input record with numbers fits the path's
// buffer and a zero-byte payload stands for no input record.
constexpr BOOLEAN EcRecordFormatFits(IN CONST EC_RECORD_FORMAT &Format, IN UINTN InputSize,
                                     IN UINTN OutputSize) {
  return EcNumbersFit(Format.InputNumbers, InputSize) &&
         EcNumbersFit(Format.OutputNumbers, OutputSize) &&
         (!EcHasNumbers(Format.InputNumbers) || InputSize <= EC_MAX_INPUT_RECORD_SIZE) &&
         (Format.Payload != EcPayloadZeroByte || InputSize == 0);
}

// A command with fixed-size records. The payload is the input record of
// InputSize bytes with its numbers in the EC's order (a record without numbers
// goes as it is), or the zero byte. The
// answer arrives in a zero-filled buffer of OutputSize bytes and is always
// converted over the whole of it, so bytes the EC did not send count as 0;
// OutputSize 0: the EC must answer with no data at all. Output is written
// only on success.
EFI_STATUS EFIAPI EcRecordCommand(IN UINT16 Command, IN CONST EC_RECORD_FORMAT *Format,
                                  IN CONST UINT8 *Input, IN UINTN InputSize, OUT UINT8 *Output,
                                  IN UINTN OutputSize);

// The commands the record path cannot carry have a routine. It takes the
// caller's input record and output buffer and uses only those its command
// needs; the dispatcher has checked them.
typedef EFI_STATUS(EFIAPI *EC_COMMAND_ROUTINE)(IN CONST UINT8 *Input, OUT UINT8 *Output);

EFI_STATUS EFIAPI EcReadInfo(IN CONST UINT8 *Input, OUT UINT8 *Output);
EFI_STATUS EFIAPI EcReadVersion(IN CONST UINT8 *Input, OUT UINT8 *Output);

// Input bytes 0 (the GPIO number) and 1.
EFI_STATUS EFIAPI EcSetGpio(IN CONST UINT8 *Input);
// Output byte 0 holds the GPIO number; the level lands in byte 1.
EFI_STATUS EFIAPI EcGetGpio(IN OUT UINT8 *Output);
// Input is an EC_BLOCK_WRITE_INPUT record, read byte by byte.
EFI_STATUS EFIAPI EcBlockWrite(IN CONST UINT8 *Input);

//
// The entry.
//
// Byte of a vendor hardware device-path node that names the I2C controller.
constexpr UINTN EC_VENDOR_NODE_CONTROLLER_OFFSET = 28;

EFI_STATUS EFIAPI EcPlatformDxeEntryPoint(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);

//
// Byte order. The EC's fields are most-significant byte first; the caller's
// records are little-endian and may be unaligned, so both are built and read
// a byte at a time.
//
inline UINT16 EcGetBe16(IN CONST UINT8 *Bytes) {
  return (UINT16)((Bytes[0] << 8) | Bytes[1]);
}
inline UINT16 EcGetLe16(IN CONST UINT8 *Bytes) {
  return (UINT16)(Bytes[0] | (Bytes[1] << 8));
}
inline UINT32 EcGetLe32(IN CONST UINT8 *Bytes) {
  return Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}
inline UINT64 EcGetLe64(IN CONST UINT8 *Bytes) {
  return EcGetLe32(Bytes) | ((UINT64)EcGetLe32(Bytes + 4) << 32);
}
inline VOID EcPutBe16(OUT UINT8 *Bytes, IN UINT16 Value) {
  Bytes[0] = (UINT8)(Value >> 8);
  Bytes[1] = (UINT8)Value;
}
inline VOID EcPutLe16(OUT UINT8 *Bytes, IN UINT16 Value) {
  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
}

//
// A pool buffer owned by the enclosing block and freed on every path out of
// it. It holds NULL when the allocation failed.
//
class EC_POOL_BUFFER {
public:
  explicit EC_POOL_BUFFER(VOID *Buffer) : mBuffer(static_cast<UINT8 *>(Buffer)) {}
  ~EC_POOL_BUFFER() {
    if (mBuffer != NULL) {
      FreePool(mBuffer);
    }
  }
  EC_POOL_BUFFER(const EC_POOL_BUFFER &) = delete;
  EC_POOL_BUFFER &operator=(const EC_POOL_BUFFER &) = delete;

  UINT8 *Get() const { return mBuffer; }

private:
  UINT8 *mBuffer;
};

#endif // EC_PLATFORM_DXE_H_
