/** @file
  The EC platform protocol: one function through which firmware runs EC host
  commands, installed on the EC bus's I2C master handle.

  This header is the callers' whole view of the protocol and compiles as C11
  and as C++. It gives the protocol record, the 25 command codes and, for
  each, the record the command reads from Input and the record it writes to
  Output. Records are in host byte order (little-endian) and packed: the
  driver reads and writes them byte by byte at the offsets given here, so a
  caller may place them at any address. The driver converts to and from the
  EC's own byte order (most-significant byte first).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_EC_PLATFORM_H_
#define PROTOCOL_EC_PLATFORM_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EC_PLATFORM_PROTOCOL_GUID                                                                  \
  {                                                                                                \
    0x1422C857, 0x10C5, 0x43C5, {                                                                  \
      0xAB, 0x6D, 0x47, 0x15, 0x5A, 0xD1, 0x3D, 0xC5                                               \
    }                                                                                              \
  }

// Defined once per module, as the build generates it from the module's list of
// protocols.
extern EFI_GUID gEcPlatformProtocolGuid;

#define EC_PLATFORM_PROTOCOL_SIGNATURE 0x45435001u // 'E' 'C' 'P', revision 1

typedef struct _EC_PLATFORM_PROTOCOL EC_PLATFORM_PROTOCOL;

/**
  Runs one EC command: checks that the buffers the command needs are there,
  turns the input record into the request the EC expects, runs the exchange
  (or, for the GPIO commands and the block write, the attempts and chunks it
  takes) and turns the answer into the output record.

  Callers before ExitBootServices must be at TPL_NOTIFY or below: each
  exchange raises the task priority level to TPL_NOTIFY while it holds the
  bus. Exchanges of one command are separate: another caller's exchange may
  come between two attempts or two chunks.

  @param[in]  This     The protocol record; not examined.
  @param[in]  Command  One of the EC_CMD_* codes, compared as a full 32-bit
                       value.
  @param[in]  Input    The command's input record (EC_..._INPUT), only read.
                       May be NULL for a command that takes none.
  @param[out] Output   Room for the command's output record (EC_..._OUTPUT).
                       May be NULL for a command that returns none. Written
                       only on success, except byte 0 of EC_CMD_GET_GPIO,
                       which always receives the GPIO number.

  @retval EFI_SUCCESS            The EC accepted the command; Output holds its
                                 record. Also returned, with nothing sent and
                                 neither buffer touched, for a Command that is
                                 not one of the 25 codes.
  @retval EFI_INVALID_PARAMETER  A pointer the command needs is NULL; or a
                                 block write whose Data is 0 with a Length
                                 above 0, or whose range starts at or runs into
                                 a region index of 4 or more. Nothing is sent.
  @retval EFI_OUT_OF_RESOURCES   A buffer for an exchange could not be
                                 obtained. Nothing is sent for that exchange;
                                 the chunks of a block write sent before it
                                 stay written.
  @retval EFI_DEVICE_ERROR       The EC's answer failed a check (checksum,
                                 status, more data than the command takes),
                                 the controller reported an error, or the bus
                                 cannot be guarded after ExitBootServices.
  @retval EFI_NO_RESPONSE        The EC did not acknowledge.
  @retval EFI_TIMEOUT            The bus stayed busy, the controller timed
                                 out, or after ExitBootServices the hardware
                                 mutex guarding the bus could not be taken.
**/
typedef EFI_STATUS(EFIAPI *EC_PLATFORM_COMMAND)(IN EC_PLATFORM_PROTOCOL *This, IN UINT32 Command,
                                                IN VOID *Input OPTIONAL, OUT VOID *Output OPTIONAL);

struct _EC_PLATFORM_PROTOCOL {
  EFI_HANDLE ControllerHandle; // the EC bus's I2C master handle the record is installed on
  UINT32 Signature;            // EC_PLATFORM_PROTOCOL_SIGNATURE
  EC_PLATFORM_COMMAND EcCommand;
};

//
// The command codes.
//
#define EC_CMD_READ_0020    0x0020u
#define EC_CMD_WRITE_0021   0x0021u
#define EC_CMD_WRITE_0025   0x0025u
#define EC_CMD_QUERY_0026   0x0026u
#define EC_CMD_WRITE_0052   0x0052u
#define EC_CMD_READ_0055    0x0055u
#define EC_CMD_SET_GPIO     0x0092u // up to 100 attempts, 10 ms apart
#define EC_CMD_GET_GPIO     0x0093u // up to 100 attempts, 10 ms apart
#define EC_CMD_READ_INFO    0x0600u
#define EC_CMD_READ_0601    0x0601u
#define EC_CMD_READ_3E01    0x3E01u
#define EC_CMD_READ_3E02    0x3E02u
#define EC_CMD_READ_3E03    0x3E03u
#define EC_CMD_READ_3E06    0x3E06u
#define EC_CMD_READ_3E07    0x3E07u
#define EC_CMD_READ_3E09    0x3E09u
#define EC_CMD_READ_3E0A    0x3E0Au
#define EC_CMD_WRITE_3E0B   0x3E0Bu
#define EC_CMD_READ_3E0C    0x3E0Cu
#define EC_CMD_WRITE_3E0D   0x3E0Du
#define EC_CMD_QUERY_3E0E   0x3E0Eu
#define EC_CMD_BLOCK_WRITE  0x3E10u // in chunks of up to 29 bytes, each tried up to 3 times
#define EC_CMD_WRITE_3E19   0x3E19u
#define EC_CMD_WRITE_3E21   0x3E21u
#define EC_CMD_READ_VERSION 0x3FFFu

//
// The records. Fields the EC sends or takes as a number are converted between
// host order here and the EC's order; byte fields are moved as they are.
//
#pragma pack(1)

// A single byte, moved as it is: the input of 0x0052, 0x3E0B, 0x3E0E, 0x3E19
// and 0x3E21, the output of 0x3E06, 0x3E09, 0x3E0A and 0x3E0E.
typedef struct {
  UINT8 Byte;
} EC_BYTE_RECORD;

typedef EC_BYTE_RECORD EC_WRITE_0052_INPUT;
typedef EC_BYTE_RECORD EC_READ_3E06_OUTPUT;
typedef EC_BYTE_RECORD EC_READ_3E09_OUTPUT;
typedef EC_BYTE_RECORD EC_READ_3E0A_OUTPUT;
typedef EC_BYTE_RECORD EC_WRITE_3E0B_INPUT;
typedef EC_BYTE_RECORD EC_QUERY_3E0E_INPUT;
typedef EC_BYTE_RECORD EC_QUERY_3E0E_OUTPUT;
typedef EC_BYTE_RECORD EC_WRITE_3E19_INPUT;
typedef EC_BYTE_RECORD EC_WRITE_3E21_INPUT;

// A 16-bit value the EC sends most-significant byte first: the output of
// 0x0026 and 0x3E01.
typedef struct {
  UINT16 Value;
} EC_UINT16_RECORD;

typedef EC_UINT16_RECORD EC_QUERY_0026_OUTPUT;
typedef EC_UINT16_RECORD EC_READ_3E01_OUTPUT;

typedef struct {
  UINT32 Value; // sent most-significant byte first
} EC_READ_0020_OUTPUT;

typedef struct {
  UINT32 Value; // sent most-significant byte first
  UINT8 Byte;
} EC_WRITE_0021_INPUT;

typedef struct {
  UINT16 Value; // sent most-significant byte first
  UINT8 Bytes[2];
} EC_WRITE_0025_INPUT;

typedef struct {
  UINT8 Bytes[2]; // sent as they are
} EC_QUERY_0026_INPUT;

typedef struct {
  UINT8 Byte;
  UINT32 Value; // from the EC's data bytes 1 to 4, most-significant first
} EC_READ_0055_OUTPUT;

typedef struct {
  UINT8 Gpio;  // the GPIO number
  UINT8 Level; // sent as it is; the EC gives it its meaning
} EC_SET_GPIO_INPUT;

typedef struct {
  UINT8 Gpio; // the GPIO number
} EC_GET_GPIO_INPUT;

typedef struct {
  UINT8 Gpio;  // the GPIO number from the input, written whatever the outcome
  UINT8 Level; // written only when the EC sends it
} EC_GET_GPIO_OUTPUT;

// Each text field holds at most 7 characters and always ends in 0, whatever
// the EC sent in its eighth byte.
#define EC_INFO_TEXT_SIZE 8

typedef struct {
  UINT16 Word0; // from the EC's order
  UINT16 Word1; // from the EC's order
  CHAR8 Text0[EC_INFO_TEXT_SIZE];
  CHAR8 Text1[EC_INFO_TEXT_SIZE];
  CHAR8 Text2[EC_INFO_TEXT_SIZE];
  CHAR8 Text3[EC_INFO_TEXT_SIZE];
  UINT32 Value; // from the EC's order
} EC_READ_INFO_OUTPUT;

typedef struct {
  UINT16 Words[7]; // each from the EC's order
} EC_READ_0601_OUTPUT;

typedef struct {
  UINT8 Field0[7];
  UINT8 Field1[3];
  UINT8 Byte;
} EC_READ_3E02_OUTPUT;

typedef struct {
  UINT8 Bytes[3];
} EC_READ_3E03_OUTPUT;

typedef struct {
  UINT8 Bytes[4]; // in the order received: unlike 0x0020, no conversion
} EC_READ_3E07_OUTPUT;

typedef struct {
  UINT8 Bytes[2]; // in the order received: unlike 0x3E01, no conversion
} EC_READ_3E0C_OUTPUT;

typedef struct {
  UINT32 Value0; // sent most-significant byte first
  UINT32 Value1; // sent most-significant byte first
  UINT8 Bytes[2];
} EC_WRITE_3E0D_INPUT;

// A block write's Address: bits 16-23 select the region (index 0 to 3; a
// write that starts at or runs into index 4 or more is refused), bits 0-15
// are the offset within it, bits 24-31 are not sent.
#define EC_BLOCK_REGIONS                      4
#define EC_BLOCK_ADDRESS(RegionIndex, Offset) (((UINT32)(RegionIndex) << 16) | ((Offset)&0xFFFFu))

typedef struct {
  UINT32 Address; // region index and offset, as above
  UINT32 Length;  // bytes to write; 0 still sends one empty chunk
  UINT64 Data;    // host address of the bytes; 0 only with a Length of 0
} EC_BLOCK_WRITE_INPUT;

// Up to 19 characters as the EC sent them, then a 0. Nothing after the 0 is
// written.
#define EC_VERSION_TEXT_SIZE 20

typedef struct {
  CHAR8 Text[EC_VERSION_TEXT_SIZE];
} EC_READ_VERSION_OUTPUT;

#pragma pack()

//
// The command table: each code with the size of the record it reads from
// Input and of the record it writes to Output, 0 where it uses no such record
// and that pointer may be NULL. A pointer whose size is not 0 must not be
// NULL. Expand it with a macro of three parameters (code, input size, output
// size).
//
// clang-format off
#define EC_PLATFORM_COMMAND_TABLE(Entry) \
  Entry (EC_CMD_READ_0020,    0,                            sizeof(EC_READ_0020_OUTPUT))           \
  Entry (EC_CMD_WRITE_0021,   sizeof(EC_WRITE_0021_INPUT),  0)                                     \
  Entry (EC_CMD_WRITE_0025,   sizeof(EC_WRITE_0025_INPUT),  0)                                     \
  Entry (EC_CMD_QUERY_0026,   sizeof(EC_QUERY_0026_INPUT),  sizeof(EC_QUERY_0026_OUTPUT))          \
  Entry (EC_CMD_WRITE_0052,   sizeof(EC_WRITE_0052_INPUT),  0)                                     \
  Entry (EC_CMD_READ_0055,    0,                            sizeof(EC_READ_0055_OUTPUT))           \
  Entry (EC_CMD_SET_GPIO,     sizeof(EC_SET_GPIO_INPUT),    0)                                     \
  Entry (EC_CMD_GET_GPIO,     sizeof(EC_GET_GPIO_INPUT),    sizeof(EC_GET_GPIO_OUTPUT))            \
  Entry (EC_CMD_READ_INFO,    0,                            sizeof(EC_READ_INFO_OUTPUT))           \
  Entry (EC_CMD_READ_0601,    0,                            sizeof(EC_READ_0601_OUTPUT))           \
  Entry (EC_CMD_READ_3E01,    0,                            sizeof(EC_READ_3E01_OUTPUT))           \
  Entry (EC_CMD_READ_3E02,    0,                            sizeof(EC_READ_3E02_OUTPUT))           \
  Entry (EC_CMD_READ_3E03,    0,                            sizeof(EC_READ_3E03_OUTPUT))           \
  Entry (EC_CMD_READ_3E06,    0,                            sizeof(EC_READ_3E06_OUTPUT))           \
  Entry (EC_CMD_READ_3E07,    0,                            sizeof(EC_READ_3E07_OUTPUT))           \
  Entry (EC_CMD_READ_3E09,    0,                            sizeof(EC_READ_3E09_OUTPUT))           \
  Entry (EC_CMD_READ_3E0A,    0,                            sizeof(EC_READ_3E0A_OUTPUT))           \
  Entry (EC_CMD_WRITE_3E0B,   sizeof(EC_WRITE_3E0B_INPUT),  0)                                     \
  Entry (EC_CMD_READ_3E0C,    0,                            sizeof(EC_READ_3E0C_OUTPUT))           \
  Entry (EC_CMD_WRITE_3E0D,   sizeof(EC_WRITE_3E0D_INPUT),  0)                                     \
  Entry (EC_CMD_QUERY_3E0E,   sizeof(EC_QUERY_3E0E_INPUT),  sizeof(EC_QUERY_3E0E_OUTPUT))          \
  Entry (EC_CMD_BLOCK_WRITE,  sizeof(EC_BLOCK_WRITE_INPUT), 0)                                     \
  Entry (EC_CMD_WRITE_3E19,   sizeof(EC_WRITE_3E19_INPUT),  0)                                     \
  Entry (EC_CMD_WRITE_3E21,   sizeof(EC_WRITE_3E21_INPUT),  0)                                     \
  Entry (EC_CMD_READ_VERSION, 0,                            sizeof(EC_READ_VERSION_OUTPUT))
// clang-format on

//
// The layout callers rely on: sizes and the offsets of every multi-byte field.
//
STATIC_ASSERT(sizeof(EC_BYTE_RECORD) == 1, "one-byte record");
STATIC_ASSERT(sizeof(EC_UINT16_RECORD) == 2, "16-bit record");
STATIC_ASSERT(sizeof(EC_READ_0020_OUTPUT) == 4, "0x0020 output");
STATIC_ASSERT(sizeof(EC_WRITE_0021_INPUT) == 5, "0x0021 input");
STATIC_ASSERT(OFFSET_OF(EC_WRITE_0021_INPUT, Byte) == 4, "0x0021 Byte");
STATIC_ASSERT(sizeof(EC_WRITE_0025_INPUT) == 4, "0x0025 input");
STATIC_ASSERT(OFFSET_OF(EC_WRITE_0025_INPUT, Bytes) == 2, "0x0025 Bytes");
STATIC_ASSERT(sizeof(EC_QUERY_0026_INPUT) == 2, "0x0026 input");
STATIC_ASSERT(sizeof(EC_READ_0055_OUTPUT) == 5, "0x0055 output");
STATIC_ASSERT(OFFSET_OF(EC_READ_0055_OUTPUT, Value) == 1, "0x0055 Value, unaligned");
STATIC_ASSERT(sizeof(EC_SET_GPIO_INPUT) == 2, "0x0092 input");
STATIC_ASSERT(sizeof(EC_GET_GPIO_INPUT) == 1, "0x0093 input");
STATIC_ASSERT(sizeof(EC_GET_GPIO_OUTPUT) == 2, "0x0093 output");
STATIC_ASSERT(OFFSET_OF(EC_GET_GPIO_OUTPUT, Level) == 1, "0x0093 Level");
STATIC_ASSERT(sizeof(EC_READ_INFO_OUTPUT) == 40, "0x0600 output");
STATIC_ASSERT(OFFSET_OF(EC_READ_INFO_OUTPUT, Word1) == 2, "0x0600 Word1");
STATIC_ASSERT(OFFSET_OF(EC_READ_INFO_OUTPUT, Text0) == 4, "0x0600 Text0");
STATIC_ASSERT(OFFSET_OF(EC_READ_INFO_OUTPUT, Text1) == 12, "0x0600 Text1");
STATIC_ASSERT(OFFSET_OF(EC_READ_INFO_OUTPUT, Text2) == 20, "0x0600 Text2");
STATIC_ASSERT(OFFSET_OF(EC_READ_INFO_OUTPUT, Text3) == 28, "0x0600 Text3");
STATIC_ASSERT(OFFSET_OF(EC_READ_INFO_OUTPUT, Value) == 36, "0x0600 Value");
STATIC_ASSERT(sizeof(EC_READ_0601_OUTPUT) == 14, "0x0601 output");
STATIC_ASSERT(sizeof(EC_READ_3E02_OUTPUT) == 11, "0x3E02 output");
STATIC_ASSERT(OFFSET_OF(EC_READ_3E02_OUTPUT, Field1) == 7, "0x3E02 Field1");
STATIC_ASSERT(OFFSET_OF(EC_READ_3E02_OUTPUT, Byte) == 10, "0x3E02 Byte");
STATIC_ASSERT(sizeof(EC_READ_3E03_OUTPUT) == 3, "0x3E03 output");
STATIC_ASSERT(sizeof(EC_READ_3E07_OUTPUT) == 4, "0x3E07 output");
STATIC_ASSERT(sizeof(EC_READ_3E0C_OUTPUT) == 2, "0x3E0C output");
STATIC_ASSERT(sizeof(EC_WRITE_3E0D_INPUT) == 10, "0x3E0D input");
STATIC_ASSERT(OFFSET_OF(EC_WRITE_3E0D_INPUT, Value1) == 4, "0x3E0D Value1");
STATIC_ASSERT(OFFSET_OF(EC_WRITE_3E0D_INPUT, Bytes) == 8, "0x3E0D Bytes");
STATIC_ASSERT(sizeof(EC_BLOCK_WRITE_INPUT) == 16, "0x3E10 input");
STATIC_ASSERT(OFFSET_OF(EC_BLOCK_WRITE_INPUT, Length) == 4, "0x3E10 Length");
STATIC_ASSERT(OFFSET_OF(EC_BLOCK_WRITE_INPUT, Data) == 8, "0x3E10 Data");
STATIC_ASSERT(sizeof(EC_READ_VERSION_OUTPUT) == 20, "0x3FFF output");

#ifdef __cplusplus
} // extern "C"
#endif

#endif // PROTOCOL_EC_PLATFORM_H_
