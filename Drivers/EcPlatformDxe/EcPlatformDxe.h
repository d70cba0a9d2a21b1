/** @file
  Private declarations of the EC platform driver: the EC bus context and its
  set-up, the EC host-command exchange, the command set and the entry.
**/
#ifndef EC_PLATFORM_DXE_H_
#define EC_PLATFORM_DXE_H_

#include <Uefi.h>
#include <Library/I2cLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/EcPlatform.h>

constexpr UINT8 EC_BUS_CONTROLLER = 6;
constexpr UINT32 EC_SLAVE_ADDRESS = 0x76;
constexpr UINTN EC_DEFAULT_BUS_HZ = 100000;

// The EC bus context, created at start-up; NULL if it could not be allocated.
extern I2C_CONTEXT *gEcBusContext;

// The one protocol record; the entry fills in ControllerHandle.
extern EC_PLATFORM_PROTOCOL gEcPlatformProtocol;

VOID EFIAPI EcBusSetup(VOID);
// Gives the context back, for an image that is about to be unloaded.
VOID EFIAPI EcBusTeardown(VOID);

//
// The host-command exchange.
//
constexpr UINTN EC_REQUEST_HEADER_SIZE = 9;   // frame bytes ahead of the payload
constexpr UINTN EC_RESPONSE_HEADER_SIZE = 10; // bytes read ahead of the data
constexpr UINTN EC_MAX_PAYLOAD_LENGTH = 0xFFFF;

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

// How a plain command's answer becomes the caller's output record.
enum EC_ANSWER_ORDER : UINT8 {
  EcAnswerAsReceived, // byte for byte
  EcAnswerBe16,       // one 16-bit value, turned into host order
  EcAnswerBe32,       // one 32-bit value, turned into host order
};

// A plain command: the first Sent bytes of the caller's input go to the EC as
// they are, and an answer of AnswerSize bytes comes back into Output in the
// given order. AnswerSize 0: the command only sends, and the EC must answer
// with no data at all.
EFI_STATUS EFIAPI EcPlainCommand(IN UINT16 Command, IN CONST UINT8 *Input, IN UINTN Sent,
                                 OUT UINT8 *Output, IN UINTN AnswerSize, IN EC_ANSWER_ORDER Order);

// Every other command has a routine. It takes the caller's input record and
// output buffer and uses only those its command needs; the dispatcher has
// checked them.
typedef EFI_STATUS(EFIAPI *EC_COMMAND_ROUTINE)(IN CONST UINT8 *Input, OUT UINT8 *Output);

EFI_STATUS EFIAPI EcWrite0021(IN CONST UINT8 *Input, OUT UINT8 *Output);
EFI_STATUS EFIAPI EcWrite0025(IN CONST UINT8 *Input, OUT UINT8 *Output);
EFI_STATUS EFIAPI EcRead0055(IN CONST UINT8 *Input, OUT UINT8 *Output);
EFI_STATUS EFIAPI EcReadInfo(IN CONST UINT8 *Input, OUT UINT8 *Output);
EFI_STATUS EFIAPI EcRead0601(IN CONST UINT8 *Input, OUT UINT8 *Output);
EFI_STATUS EFIAPI EcWrite3E0D(IN CONST UINT8 *Input, OUT UINT8 *Output);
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
inline UINT32 EcGetBe32(IN CONST UINT8 *Bytes) {
  return ((UINT32)Bytes[0] << 24) | ((UINT32)Bytes[1] << 16) | ((UINT32)Bytes[2] << 8) | Bytes[3];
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
inline VOID EcPutBe32(OUT UINT8 *Bytes, IN UINT32 Value) {
  EcPutBe16(Bytes, (UINT16)(Value >> 16));
  EcPutBe16(Bytes + 2, (UINT16)Value);
}
inline VOID EcPutLe16(OUT UINT8 *Bytes, IN UINT16 Value) {
  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
}
inline VOID EcPutLe32(OUT UINT8 *Bytes, IN UINT32 Value) {
  EcPutLe16(Bytes, (UINT16)Value);
  EcPutLe16(Bytes + 2, (UINT16)(Value >> 16));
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
