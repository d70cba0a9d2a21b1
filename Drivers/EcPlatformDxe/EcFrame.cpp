/** @file
  One EC host-command exchange: the request frame is written and the response
  frame read back in a single bus transaction (a repeated start between them,
  so no other exchange can come between), then the response is validated and
  its data handed to the caller.
**/
#include "EcPlatformDxe.h"

#include <Library/BaseMemoryLib.h>
#include <Library/TimerLib.h>

namespace {

constexpr UINT8 EC_FRAME_PREFIX = 0xDA;
constexpr UINT8 EC_FRAME_VERSION = 0x03;
constexpr UINTN EC_RESPONSE_SETTLE_US = 1000;
constexpr UINTN EC_PACKET_SIZE = sizeof(EFI_I2C_REQUEST_PACKET) + sizeof(EFI_I2C_OPERATION);
constexpr UINTN EC_MAX_RESPONSE_LENGTH = MAX_UINT32 - EC_RESPONSE_HEADER_SIZE;

// Response header offsets.
constexpr UINTN EC_RESPONSE_SUM_START = 2; // the response checksum covers bytes 2 to 9 + N
constexpr UINTN EC_RESPONSE_STATUS = 4;
constexpr UINTN EC_RESPONSE_LENGTH = 6;

VOID EcBuildRequest(OUT UINT8 *Frame, IN UINT16 Command, IN CONST UINT8 *Data,
                    IN UINTN DataLength) {
  Frame[0] = EC_FRAME_PREFIX;
  Frame[1] = EC_FRAME_VERSION;
  EcPutBe16(&Frame[3], Command);
  EcPutBe16(&Frame[7], (UINT16)DataLength);
  if (DataLength != 0) {
    CopyMem(&Frame[EC_REQUEST_HEADER_SIZE], Data, DataLength);
  }

  // The frame starts zero-filled, so the checksum byte adds nothing yet; the
  // prefix lies outside the sum.
  UINT8 Sum = 0;
  for (UINTN Index = 1; Index < EC_REQUEST_HEADER_SIZE + DataLength; Index++) {
    Sum = (UINT8)(Sum + Frame[Index]);
  }
  Frame[2] = (UINT8)(0x100 - Sum);
}

// The length test comes first so that the sum never reaches past the bytes
// that were read.
BOOLEAN EcResponseValid(IN CONST UINT8 *Frame, IN UINTN Capacity, OUT UINTN *DataLength) {
  UINTN Length = EcGetBe16(&Frame[EC_RESPONSE_LENGTH]);
  if (Length > Capacity) {
    return FALSE;
  }

  UINT8 Sum = 0;
  for (UINTN Index = EC_RESPONSE_SUM_START; Index < EC_RESPONSE_HEADER_SIZE + Length; Index++) {
    Sum = (UINT8)(Sum + Frame[Index]);
  }
  if (Sum != 0) {
    return FALSE;
  }

  if (Frame[EC_RESPONSE_STATUS] != 0 || Frame[EC_RESPONSE_STATUS + 1] != 0) {
    return FALSE;
  }

  *DataLength = Length;
  return TRUE;
}

} // namespace

EFI_STATUS EFIAPI EcHostCommand(IN UINT16 Command, IN CONST UINT8 *Data OPTIONAL,
                                IN UINTN DataLength, OUT UINT8 *Response,
                                IN OUT UINTN *ResponseLength) {
  // Refused before anything is allocated or sent: the frame's length field is
  // 16 bits wide and the read length must fit an operation's 32-bit count.
  if (Response == NULL || ResponseLength == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataLength > EC_MAX_PAYLOAD_LENGTH || (Data == NULL && DataLength != 0) ||
      *ResponseLength > EC_MAX_RESPONSE_LENGTH) {
    return EFI_INVALID_PARAMETER;
  }
  if (gEcBusContext == NULL) {
    return EFI_DEVICE_ERROR;
  }

  UINTN Capacity = *ResponseLength;
  EC_POOL_BUFFER Packet(AllocateZeroPool(EC_PACKET_SIZE));
  if (Packet.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EC_POOL_BUFFER Request(AllocateZeroPool(DataLength + EC_REQUEST_HEADER_SIZE));
  if (Request.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EC_POOL_BUFFER Reply(AllocateZeroPool(Capacity + EC_RESPONSE_HEADER_SIZE));
  if (Reply.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  EcBuildRequest(Request.Get(), Command, Data, DataLength);

  EFI_I2C_REQUEST_PACKET *RequestPacket = reinterpret_cast<EFI_I2C_REQUEST_PACKET *>(Packet.Get());
  EFI_I2C_OPERATION *Operations = RequestPacket->Operation;
  RequestPacket->OperationCount = 2;
  Operations[0].Flags = 0;
  Operations[0].LengthInBytes = (UINT32)(DataLength + EC_REQUEST_HEADER_SIZE);
  Operations[0].Buffer = Request.Get();
  Operations[1].Flags = I2C_FLAG_READ;
  Operations[1].LengthInBytes = (UINT32)(Capacity + EC_RESPONSE_HEADER_SIZE);
  Operations[1].Buffer = Reply.Get();

  EFI_STATUS Status = I2cTransfer(gEcBusContext, EC_SLAVE_ADDRESS, RequestPacket);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  // The EC gets its settling time after every completed transaction, before
  // its answer is looked at.
  MicroSecondDelay(EC_RESPONSE_SETTLE_US);

  UINTN Received;
  if (!EcResponseValid(Reply.Get(), Capacity, &Received)) {
    return EFI_DEVICE_ERROR;
  }

  *ResponseLength = Received;
  if (Received != 0) {
    CopyMem(Response, &Reply.Get()[EC_RESPONSE_HEADER_SIZE], Received);
  }
  return EFI_SUCCESS;
}
