/** @file
  One EC host-command exchange: the request frame is written and the response
  frame read back in a single bus transaction (a repeated start between them,
  so no other exchange can come between), then the response is validated and
  its data handed to the caller.

  The request frame, multi-byte fields most-significant byte first:

    0       prefix 0xDA
    1       version 0x03
    2       checksum: bytes 1 to the end sum to 0 modulo 256
    3..4    command
    5..6    0
    7..8    payload length N
    9..     N payload bytes

  The response, read after the repeated start:

    0..1    the EC's own, not examined
    2       0
    3       checksum: bytes 2 to 9 + N sum to 0 modulo 256
    4..5    status, 0 for success
    6..7    data length N
    8..9    0
    10..    N data bytes; past them the EC sends 0xFF

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcPlatformDxe.h"

#include <Library/BaseMemoryLib.h>
#include <Library/TimerLib.h>

namespace {

// Request offsets. Bytes 5 and 6 stay as the zero-filled frame has them.
constexpr UINTN EC_REQUEST_PREFIX = 0;
constexpr UINTN EC_REQUEST_VERSION = 1;
constexpr UINTN EC_REQUEST_CHECKSUM = 2;
constexpr UINTN EC_REQUEST_COMMAND = 3;
constexpr UINTN EC_REQUEST_LENGTH = 7;
constexpr UINTN EC_REQUEST_PAYLOAD = 9;
constexpr UINTN EC_REQUEST_HEADER_SIZE = EC_REQUEST_PAYLOAD;
constexpr UINTN EC_REQUEST_SUM_START = EC_REQUEST_VERSION; // the prefix lies outside the sum

// Response offsets.
constexpr UINTN EC_RESPONSE_SUM_START = 2;
constexpr UINTN EC_RESPONSE_STATUS = 4;
constexpr UINTN EC_RESPONSE_LENGTH = 6;
constexpr UINTN EC_RESPONSE_DATA = 10;
constexpr UINTN EC_RESPONSE_HEADER_SIZE = EC_RESPONSE_DATA;

constexpr UINT8 EC_FRAME_PREFIX = 0xDA;
constexpr UINT8 EC_FRAME_VERSION = 0x03;
constexpr UINTN EC_RESPONSE_SETTLE_US = 1000;
constexpr UINTN EC_PACKET_SIZE = sizeof(EFI_I2C_REQUEST_PACKET) + sizeof(EFI_I2C_OPERATION);
constexpr UINTN EC_MAX_RESPONSE_LENGTH = MAX_UINT32 - EC_RESPONSE_HEADER_SIZE;

VOID EcBuildRequest(OUT UINT8 *Frame, IN UINT16 Command, IN CONST UINT8 *Data,
                    IN UINTN DataLength) {
  Frame[EC_REQUEST_PREFIX] = EC_FRAME_PREFIX;
  Frame[EC_REQUEST_VERSION] = EC_FRAME_VERSION;
  EcPutBe16(&Frame[EC_REQUEST_COMMAND], Command);
  EcPutBe16(&Frame[EC_REQUEST_LENGTH], (UINT16)DataLength);
  if (DataLength != 0) {
    CopyMem(&Frame[EC_REQUEST_PAYLOAD], Data, DataLength);
  }

  // The frame starts zero-filled, so the checksum byte adds nothing yet.
  UINT8 Sum = 0;
  for (UINTN Index = EC_REQUEST_SUM_START; Index < EC_REQUEST_PAYLOAD + DataLength; Index++) {
    Sum = (UINT8)(Sum + Frame[Index]);
  }
  Frame[EC_REQUEST_CHECKSUM] = (UINT8)(0x100 - Sum);
}

// The length test comes first so that the sum never reaches past the bytes
// that were read.
BOOLEAN EcResponseValid(IN CONST UINT8 *Frame, IN UINTN Capacity, OUT UINTN *DataLength) {
  UINTN Length = EcGetBe16(&Frame[EC_RESPONSE_LENGTH]);
  if (Length > Capacity) {
    return FALSE;
  }

  UINT8 Sum = 0;
  for (UINTN Index = EC_RESPONSE_SUM_START; Index < EC_RESPONSE_DATA + Length; Index++) {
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
    CopyMem(Response, &Reply.Get()[EC_RESPONSE_DATA], Received);
  }
  return EFI_SUCCESS;
}
