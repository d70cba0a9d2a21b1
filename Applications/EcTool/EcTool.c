/** @file
  EcTool: the EC from the UEFI Shell, through EC_PLATFORM_PROTOCOL.

    EcTool version | info | gpio get N | gpio set N LEVEL | read CODE |
           write CODE HEX | block ADDRESS HEX | help

  The whole command line is read and checked before the protocol is looked
  for; every error is one line on StdErr, and the tool's status (which the
  Shell keeps as its last error) is EFI_INVALID_PARAMETER for a command line
  it refuses, the lookup's for a missing protocol, and the command's own when
  the EC command fails.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcTool.h"

// How a field of a record is shown.
typedef enum {
  // PrintRecord indexes its Sizes table {1, 2, 4} with these first three values, so they must keep
  // this order.
  FieldUint8,
  FieldUint16,
  FieldUint32,
  FieldBytes, // Count bytes as hex
  FieldText,  // up to Count characters, ending at a 0
} FIELD_KIND;

// Offset and Count are UINT8, so a field must start within the first 256 bytes of its record and
// hold at most 255 values.
typedef struct {
  CONST CHAR8 *Name; // NULL ends a list
  UINT8 Offset;
  UINT8 Kind;
  UINT8 Count; // values of the kind one after another; bytes or characters
} RECORD_FIELD;

typedef struct {
  UINT32 Code;
  CONST CHAR8 *Name;
  CONST RECORD_FIELD *Input;  // NULL: takes none
  CONST RECORD_FIELD *Output; // NULL: returns none
} COMMAND_INFO;

// #Member turns the member name into the text that PrintRecord shows for the field.
#define FIELD(Record, Member, Kind, Count)                                                         \
  { #Member, OFFSET_OF(Record, Member), Kind, Count }
#define FIELDS_END                                                                                 \
  { NULL, 0, 0, 0 }

STATIC CONST RECORD_FIELD mByte[] = {FIELD(EC_BYTE_RECORD, Byte, FieldUint8, 1), FIELDS_END};
STATIC CONST RECORD_FIELD mUint16[] = {FIELD(EC_UINT16_RECORD, Value, FieldUint16, 1), FIELDS_END};
STATIC CONST RECORD_FIELD mRead0020[] = {FIELD(EC_READ_0020_OUTPUT, Value, FieldUint32, 1),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mWrite0021[] = {FIELD(EC_WRITE_0021_INPUT, Value, FieldUint32, 1),
                                          FIELD(EC_WRITE_0021_INPUT, Byte, FieldUint8, 1),
                                          FIELDS_END};
STATIC CONST RECORD_FIELD mWrite0025[] = {FIELD(EC_WRITE_0025_INPUT, Value, FieldUint16, 1),
                                          FIELD(EC_WRITE_0025_INPUT, Bytes, FieldBytes, 2),
                                          FIELDS_END};
STATIC CONST RECORD_FIELD mQuery0026[] = {FIELD(EC_QUERY_0026_INPUT, Bytes, FieldBytes, 2),
                                          FIELDS_END};
STATIC CONST RECORD_FIELD mRead0055[] = {FIELD(EC_READ_0055_OUTPUT, Byte, FieldUint8, 1),
                                         FIELD(EC_READ_0055_OUTPUT, Value, FieldUint32, 1),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mSetGpio[] = {FIELD(EC_SET_GPIO_INPUT, Gpio, FieldUint8, 1),
                                        FIELD(EC_SET_GPIO_INPUT, Level, FieldUint8, 1), FIELDS_END};
STATIC CONST RECORD_FIELD mGetGpioIn[] = {FIELD(EC_GET_GPIO_INPUT, Gpio, FieldUint8, 1),
                                          FIELDS_END};
STATIC CONST RECORD_FIELD mGetGpioOut[] = {FIELD(EC_GET_GPIO_OUTPUT, Gpio, FieldUint8, 1),
                                           FIELD(EC_GET_GPIO_OUTPUT, Level, FieldUint8, 1),
                                           FIELDS_END};
// The information record is the largest record, and RECORD_ROOM is sized from it.
STATIC CONST RECORD_FIELD mReadInfo[] = {
    FIELD(EC_READ_INFO_OUTPUT, Word0, FieldUint16, 1),
    FIELD(EC_READ_INFO_OUTPUT, Word1, FieldUint16, 1),
    FIELD(EC_READ_INFO_OUTPUT, Text0, FieldText, EC_INFO_TEXT_SIZE),
    FIELD(EC_READ_INFO_OUTPUT, Text1, FieldText, EC_INFO_TEXT_SIZE),
    FIELD(EC_READ_INFO_OUTPUT, Text2, FieldText, EC_INFO_TEXT_SIZE),
    FIELD(EC_READ_INFO_OUTPUT, Text3, FieldText, EC_INFO_TEXT_SIZE),
    FIELD(EC_READ_INFO_OUTPUT, Value, FieldUint32, 1),
    FIELDS_END};
// Seven UINT16 values, which PrintRecord shows one per line as Words[0] to Words[6].
STATIC CONST RECORD_FIELD mRead0601[] = {FIELD(EC_READ_0601_OUTPUT, Words, FieldUint16, 7),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mRead3E02[] = {FIELD(EC_READ_3E02_OUTPUT, Field0, FieldBytes, 7),
                                         FIELD(EC_READ_3E02_OUTPUT, Field1, FieldBytes, 3),
                                         FIELD(EC_READ_3E02_OUTPUT, Byte, FieldUint8, 1),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mRead3E03[] = {FIELD(EC_READ_3E03_OUTPUT, Bytes, FieldBytes, 3),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mRead3E07[] = {FIELD(EC_READ_3E07_OUTPUT, Bytes, FieldBytes, 4),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mRead3E0C[] = {FIELD(EC_READ_3E0C_OUTPUT, Bytes, FieldBytes, 2),
                                         FIELDS_END};
STATIC CONST RECORD_FIELD mWrite3E0D[] = {FIELD(EC_WRITE_3E0D_INPUT, Value0, FieldUint32, 1),
                                          FIELD(EC_WRITE_3E0D_INPUT, Value1, FieldUint32, 1),
                                          FIELD(EC_WRITE_3E0D_INPUT, Bytes, FieldBytes, 2),
                                          FIELDS_END};
STATIC CONST RECORD_FIELD mReadVersion[] = {
    FIELD(EC_READ_VERSION_OUTPUT, Text, FieldText, EC_VERSION_TEXT_SIZE), FIELDS_END};

// Every command by code, with the fields of its records. The block write's
// input carries a host address: the block command builds it.
STATIC CONST COMMAND_INFO mCommands[] = {
    {EC_CMD_READ_0020, "EC_CMD_READ_0020", NULL, mRead0020},
    {EC_CMD_WRITE_0021, "EC_CMD_WRITE_0021", mWrite0021, NULL},
    {EC_CMD_WRITE_0025, "EC_CMD_WRITE_0025", mWrite0025, NULL},
    {EC_CMD_QUERY_0026, "EC_CMD_QUERY_0026", mQuery0026, mUint16},
    {EC_CMD_WRITE_0052, "EC_CMD_WRITE_0052", mByte, NULL},
    {EC_CMD_READ_0055, "EC_CMD_READ_0055", NULL, mRead0055},
    {EC_CMD_SET_GPIO, "EC_CMD_SET_GPIO", mSetGpio, NULL},
    {EC_CMD_GET_GPIO, "EC_CMD_GET_GPIO", mGetGpioIn, mGetGpioOut},
    {EC_CMD_READ_INFO, "EC_CMD_READ_INFO", NULL, mReadInfo},
    {EC_CMD_READ_0601, "EC_CMD_READ_0601", NULL, mRead0601},
    {EC_CMD_READ_3E01, "EC_CMD_READ_3E01", NULL, mUint16},
    {EC_CMD_READ_3E02, "EC_CMD_READ_3E02", NULL, mRead3E02},
    {EC_CMD_READ_3E03, "EC_CMD_READ_3E03", NULL, mRead3E03},
    {EC_CMD_READ_3E06, "EC_CMD_READ_3E06", NULL, mByte},
    {EC_CMD_READ_3E07, "EC_CMD_READ_3E07", NULL, mRead3E07},
    {EC_CMD_READ_3E09, "EC_CMD_READ_3E09", NULL, mByte},
    {EC_CMD_READ_3E0A, "EC_CMD_READ_3E0A", NULL, mByte},
    {EC_CMD_WRITE_3E0B, "EC_CMD_WRITE_3E0B", mByte, NULL},
    {EC_CMD_READ_3E0C, "EC_CMD_READ_3E0C", NULL, mRead3E0C},
    {EC_CMD_WRITE_3E0D, "EC_CMD_WRITE_3E0D", mWrite3E0D, NULL},
    {EC_CMD_QUERY_3E0E, "EC_CMD_QUERY_3E0E", mByte, mByte},
    {EC_CMD_BLOCK_WRITE, "EC_CMD_BLOCK_WRITE", NULL, NULL},
    {EC_CMD_WRITE_3E19, "EC_CMD_WRITE_3E19", mByte, NULL},
    {EC_CMD_WRITE_3E21, "EC_CMD_WRITE_3E21", mByte, NULL},
    {EC_CMD_READ_VERSION, "EC_CMD_READ_VERSION", NULL, mReadVersion},
};

// The record sizes, from the protocol's own table.
typedef struct {
  // Sizes in bytes. An InputSize of 0 means the command takes no input record, and ParseFixedSize
  // relies on this.
  UINT32 Code;
  UINT32 InputSize;
  UINT32 OutputSize;
} COMMAND_SIZES;

// EC_PLATFORM_COMMAND_TABLE expands this once per command. The trailing comma makes each expansion
// an initializer of mSizes.
#define SIZES_ENTRY(Code, InputSize, OutputSize) {Code, InputSize, OutputSize},
STATIC CONST COMMAND_SIZES mSizes[] = {EC_PLATFORM_COMMAND_TABLE(SIZES_ENTRY)};

// Room for the largest record of any command (the information record).
#define RECORD_ROOM sizeof(EC_READ_INFO_OUTPUT)
// A compile-time check, run for every command in the protocol's table, that Request->Input and
// Run's Output can hold its records. A larger record stops the build.
#define RECORD_FITS(Code, InputSize, OutputSize)                                                   \
  STATIC_ASSERT((InputSize) <= RECORD_ROOM && (OutputSize) <= RECORD_ROOM, "record room");
EC_PLATFORM_COMMAND_TABLE(RECORD_FITS)

// What the command line asks for, checked whole before the EC is used.
typedef enum {
  RequestHelp,
  RequestVersion,
  // Request kinds are chosen in Parse and dispatched in EcToolMain and Run.
  RequestRecord, // info, gpio get and set, read, write
  RequestBlock,
} REQUEST_KIND;

// Parse fills this and Run uses it. BlockData is pool memory that EcToolMain frees on every path
// once Parse has allocated it.
typedef struct {
  REQUEST_KIND Kind;
  CONST COMMAND_INFO *Command;
  COMMAND_SIZES Sizes;
  UINT8 Input[RECORD_ROOM];
  UINT32 BlockAddress;
  UINT8 *BlockData; // pool
  UINTN BlockLength;
} REQUEST;

// Set in EcToolMain before Parse runs, because ParseBlock allocates through it.
STATIC EFI_BOOT_SERVICES *mBootServices;

// Only the counts are compared. A code that is in mCommands but missing from the table gets sizes
// of 0 from SizesOf.
STATIC_ASSERT(ARRAY_SIZE(mCommands) == ARRAY_SIZE(mSizes), "every command named");

// A linear scan in which the last match wins. An unknown code returns zero sizes, which
// ParseFixedSize reads as "takes no input".
STATIC COMMAND_SIZES SizesOf(IN UINT32 Code) {
  COMMAND_SIZES Sizes = {Code, 0, 0};
  for (UINTN Index = 0; Index < ARRAY_SIZE(mSizes); Index++) {
    if (mSizes[Index].Code == Code) {
      Sizes = mSizes[Index];
    }
  }
  return Sizes;
}

// Returns NULL for an unknown code and then leaves *Sizes unchanged.
STATIC CONST COMMAND_INFO *FindCommand(IN UINT64 Code, OUT COMMAND_SIZES *Sizes) {
  for (UINTN Index = 0; Index < ARRAY_SIZE(mCommands); Index++) {
    if (mCommands[Index].Code == Code) {
      *Sizes = SizesOf(mCommands[Index].Code);
      return &mCommands[Index];
    }
  }
  return NULL;
}

// "0x3E01 EC_CMD_READ_3E01"
STATIC VOID AddCommand(IN OUT EC_TOOL_LINE *Line, IN CONST COMMAND_INFO *Command) {
  EcToolAddText(Line, "0x");
  EcToolAddHex(Line, Command->Code, 4);
  EcToolAddText(Line, " ");
  EcToolAddText(Line, Command->Name);
}

// A number of Size bytes from a record, which is in host order (little-endian).
STATIC UINT64 RecordValue(IN CONST UINT8 *At, IN UINTN Size) {
  // Reads from the highest byte down. For example, bytes 34 12 with Size 2 give 0x12, then (0x12
  // << 8) | 0x34 = 0x1234.
  UINT64 Value = 0;
  while (Size-- > 0) {
    Value = (Value << 8) | At[Size];
  }
  return Value;
}

// Prints one line per numeric value, with an index when Count is above 1. A byte or text field
// takes a single line. Names are padded so the values start in the same column after the two
// leading spaces.
STATIC VOID PrintRecord(IN CONST RECORD_FIELD *Fields, IN CONST UINT8 *Record) {
  STATIC CONST UINT8 Sizes[] = {1, 2, 4};
  for (; Fields->Name != NULL; Fields++) {
    CONST UINTN Values = Fields->Kind <= FieldUint32 ? Fields->Count : 1;
    for (UINTN Index = 0; Index < Values; Index++) {
      EC_TOOL_LINE Line;
      EcToolStart(&Line);
      EcToolAddText(&Line, "  ");
      EcToolAddText(&Line, Fields->Name);
      UINTN Width = 0;
      while (Fields->Name[Width] != '\0') {
        Width++;
      }
      if (Values > 1) {
        EcToolAddText(&Line, "[");
        EcToolAddDecimal(&Line, Index);
        EcToolAddText(&Line, "]");
        // The bracket pair plus a one-digit index add 3 characters, for example "Words[3]" is 8
        // wide.
        Width += 3;
      }
      for (; Width < 10; Width++) {
        EcToolAddText(&Line, " ");
      }
      CONST UINT8 *At = Record + Fields->Offset;
      if (Fields->Kind == FieldText) {
        EcToolAddQuoted(&Line, (CONST CHAR8 *)At, Fields->Count);
      } else if (Fields->Kind == FieldBytes) {
        for (UINTN Byte = 0; Byte < Fields->Count; Byte++) {
          EcToolAddText(&Line, Byte == 0 ? "" : " ");
          EcToolAddHex(&Line, At[Byte], 2);
        }
      } else {
        // Only kinds 0 to 2 reach this line, and those are exactly the indexes Sizes has.
        CONST UINTN Size = Sizes[Fields->Kind];
        EcToolAddValue(&Line, RecordValue(At + Index * Size, Size), 2 * Size);
      }
      EcToolPrint(&Line);
    }
  }
}

STATIC EFI_STATUS Usage(IN CONST CHAR8 *Form) {
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, "EcTool: usage: EcTool ");
  EcToolAddText(&Line, Form);
  EcToolPrintError(&Line);
  return EFI_INVALID_PARAMETER;
}

// "EcTool: CODE "0x0092" is 0x0092 EC_CMD_SET_GPIO, which <Problem>"
STATIC EFI_STATUS RefuseCode(IN CONST EC_TOOL_WORD *Word, IN CONST COMMAND_INFO *Command,
                             IN CONST CHAR8 *Problem) {
  EC_TOOL_LINE Line;
  EcToolStartAbout(&Line, "CODE", Word);
  if (Command == NULL) {
    EcToolAddText(&Line, "is not an EC command code; EcTool help lists them");
  } else {
    EcToolAddText(&Line, "is ");
    AddCommand(&Line, Command);
    EcToolAddText(&Line, ", which ");
    EcToolAddText(&Line, Problem);
  }
  EcToolPrintError(&Line);
  return EFI_INVALID_PARAMETER;
}

// read CODE, write CODE HEX: a command of fixed-size records, which takes an
// input record exactly when it is written.
STATIC EFI_STATUS ParseFixedSize(IN CONST EC_TOOL_ARGUMENTS *Arguments, IN BOOLEAN Write,
                                 IN OUT REQUEST *Request) {
  // Words[0] is "read" or "write", so CODE is Words[1] and HEX is Words[2].
  if (Arguments->Count != (Write ? 3u : 2u)) {
    return Usage(Write ? "write CODE HEX" : "read CODE");
  }
  CONST EC_TOOL_WORD *CodeWord = &Arguments->Words[1];
  UINT64 Code = 0;
  // CODE is limited to 32 bits because command codes are UINT32.
  EFI_STATUS Status = EcToolNumber(CodeWord, "CODE", 0, MAX_UINT32, &Code);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Request->Command = FindCommand(Code, &Request->Sizes);
  if (Request->Command == NULL) {
    return RefuseCode(CodeWord, NULL, NULL);
  }
  // The block write's input carries a host address, which only the block command builds.
  if (Code == EC_CMD_BLOCK_WRITE) {
    return RefuseCode(CodeWord, Request->Command, "EcTool block writes");
  }
  // A command must take input exactly when it is written. For example, "read" of a command that
  // has an input record is refused and points to "write".
  if ((Request->Sizes.InputSize != 0) != Write) {
    return RefuseCode(CodeWord, Request->Command,
                      Write ? "takes no input record: EcTool read CODE"
                            : "takes an input record: EcTool write CODE HEX");
  }
  if (!Write) {
    return EFI_SUCCESS;
  }
  CONST EC_TOOL_WORD *Hex = &Arguments->Words[2];
  UINTN Count = 0;
  // The first pass only counts. A wrong length is therefore reported before anything is written
  // into Input. Passing the size check also keeps Count at most InputSize, which RECORD_FITS
  // bounds by RECORD_ROOM.
  Status = EcToolHexBytes(Hex, "HEX", NULL, &Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Count != Request->Sizes.InputSize) {
    EC_TOOL_LINE Line;
    EcToolStartAbout(&Line, "HEX", Hex);
    EcToolAddText(&Line, "is ");
    EcToolAddDecimal(&Line, Count);
    EcToolAddText(&Line, Count == 1 ? " byte; " : " bytes; ");
    AddCommand(&Line, Request->Command);
    EcToolAddText(&Line, " takes an input record of ");
    EcToolAddDecimal(&Line, Request->Sizes.InputSize);
    EcToolPrintError(&Line);
    return EFI_INVALID_PARAMETER;
  }
  return EcToolHexBytes(Hex, "HEX", Request->Input, &Count);
}

STATIC EFI_STATUS ParseGpio(IN CONST EC_TOOL_ARGUMENTS *Arguments, IN OUT REQUEST *Request) {
  // Get and Set are both FALSE when Words[1] is neither word. The usage line then shows both
  // forms.
  CONST BOOLEAN Get = Arguments->Count >= 2 && EcToolWordIs(&Arguments->Words[1], "get");
  CONST BOOLEAN Set = Arguments->Count >= 2 && EcToolWordIs(&Arguments->Words[1], "set");
  if ((!Get && !Set) || Arguments->Count != (Get ? 3u : 4u)) {
    return Usage(Get ? "gpio get N" : Set ? "gpio set N LEVEL" : "gpio get N | gpio set N LEVEL");
  }
  // The command is looked up before the numbers are read. A failed number leaves a half-filled
  // Request, but Parse's error means it is never sent.
  Request->Command = FindCommand(Get ? EC_CMD_GET_GPIO : EC_CMD_SET_GPIO, &Request->Sizes);
  UINT64 Value = 0;
  EFI_STATUS Status = EcToolNumber(&Arguments->Words[2], "N", 0, MAX_UINT8, &Value);
  // Written even if N was refused, which is harmless for the same reason.
  Request->Input[0] = (UINT8)Value; // Gpio, first in both records
  if (!EFI_ERROR(Status) && Set) {
    Status = EcToolNumber(&Arguments->Words[3], "LEVEL", 0, MAX_UINT8, &Value);
    Request->Input[OFFSET_OF(EC_SET_GPIO_INPUT, Level)] = (UINT8)Value;
  }
  return Status;
}

STATIC EFI_STATUS ParseBlock(IN CONST EC_TOOL_ARGUMENTS *Arguments, IN OUT REQUEST *Request) {
  if (Arguments->Count != 3) {
    return Usage("block ADDRESS HEX");
  }
  // Addresses hold the region index from bit 16 up and a 16-bit offset, so Top is the first
  // address past the last region.
  CONST UINT64 Top = (UINT64)EC_BLOCK_REGIONS << 16; // past the last region
  UINT64 Address = 0;
  EFI_STATUS Status = EcToolNumber(&Arguments->Words[1], "ADDRESS", 0, Top - 1, &Address);
  if (!EFI_ERROR(Status)) {
    // This counting pass only sizes the block. The bytes are filled after the allocation.
    Status = EcToolHexBytes(&Arguments->Words[2], "HEX", NULL, &Request->BlockLength);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Address is at most Top - 1, so the sum cannot wrap. With Address = Top - 2, two bytes end
  // exactly at Top and are accepted, while three run past it and are refused.
  if (Address + Request->BlockLength > Top) {
    EC_TOOL_LINE Line;
    EcToolStart(&Line);
    EcToolAddText(&Line, "EcTool: ");
    EcToolAddDecimal(&Line, Request->BlockLength);
    EcToolAddText(&Line, " bytes at ADDRESS 0x");
    EcToolAddHex(&Line, Address, 8);
    EcToolAddText(&Line, " run past the last region (its last address is 0x");
    EcToolAddHex(&Line, Top - 1, 8);
    EcToolAddText(&Line, ")");
    EcToolPrintError(&Line);
    return EFI_INVALID_PARAMETER;
  }
  Request->Command = FindCommand(EC_CMD_BLOCK_WRITE, &Request->Sizes);
  Request->BlockAddress = (UINT32)Address;
  Status = mBootServices->AllocatePool(EfiLoaderData, Request->BlockLength,
                                       (VOID **)&Request->BlockData);
  if (EFI_ERROR(Status)) {
    EC_TOOL_LINE Line;
    EcToolStart(&Line);
    EcToolAddText(&Line, "EcTool: no memory for the block's bytes: ");
    EcToolAddStatus(&Line, Status);
    EcToolPrintError(&Line);
    // Reset so EcToolMain's FreePool skips whatever AllocatePool left in the pointer.
    Request->BlockData = NULL;
    return Status;
  }
  // The second pass fills the pool. BlockLength is rewritten with the same count.
  return EcToolHexBytes(&Arguments->Words[2], "HEX", Request->BlockData, &Request->BlockLength);
}

// Command names match exactly and are case-sensitive. Kind defaults to RequestRecord and is
// changed only for help, version and block.
STATIC EFI_STATUS Parse(IN CONST EC_TOOL_ARGUMENTS *Arguments, OUT REQUEST *Request) {
  if (Arguments->Count == 0) {
    EcToolComplain("EcTool: no command; EcTool help lists the commands");
    return EFI_INVALID_PARAMETER;
  }
  CONST EC_TOOL_WORD *Name = &Arguments->Words[0];
  Request->Kind = RequestRecord;
  if (EcToolWordIs(Name, "help")) {
    Request->Kind = RequestHelp;
    return Arguments->Count == 1 ? EFI_SUCCESS : Usage("help");
  }
  // version and info take no further words. Their command is looked up before the count is
  // checked.
  if (EcToolWordIs(Name, "version") || EcToolWordIs(Name, "info")) {
    CONST BOOLEAN Version = EcToolWordIs(Name, "version");
    Request->Kind = Version ? RequestVersion : RequestRecord;
    Request->Command =
        FindCommand(Version ? EC_CMD_READ_VERSION : EC_CMD_READ_INFO, &Request->Sizes);
    return Arguments->Count == 1 ? EFI_SUCCESS : Usage(Version ? "version" : "info");
  }
  if (EcToolWordIs(Name, "gpio")) {
    return ParseGpio(Arguments, Request);
  }
  if (EcToolWordIs(Name, "read") || EcToolWordIs(Name, "write")) {
    return ParseFixedSize(Arguments, EcToolWordIs(Name, "write"), Request);
  }
  if (EcToolWordIs(Name, "block")) {
    Request->Kind = RequestBlock;
    return ParseBlock(Arguments, Request);
  }
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, "EcTool: unknown command \"");
  EcToolAddWord(&Line, Name);
  EcToolAddText(&Line, "\"; EcTool help lists the commands");
  EcToolPrintError(&Line);
  return EFI_INVALID_PARAMETER;
}

// The code lists are built from mCommands, so a new command appears here automatically. The block
// write has neither an input nor an output field list, so it shows in neither list.
STATIC VOID Help(VOID) {
  EcToolSay("EcTool: the EC through the EC platform protocol");
  EcToolSay("  EcTool version            the EC firmware's version text (0x3FFF)");
  EcToolSay("  EcTool info               the EC's information record (0x0600)");
  EcToolSay("  EcTool gpio get N         GPIO N's level (0x0093; N 0 to 255)");
  EcToolSay("  EcTool gpio set N LEVEL   sets GPIO N to LEVEL (0x0092; 0 to 255)");
  EcToolSay("  EcTool read CODE          a command without input: its output record");
  EcToolSay("  EcTool write CODE HEX     a command with HEX as its input record");
  EcToolSay("  EcTool block ADDRESS HEX  writes the bytes HEX at ADDRESS (0x3E10; region");
  EcToolSay("                            index in bits 16-23, offset in bits 0-15)");
  EcToolSay("  EcTool help               this text");
  EcToolSay("Numbers are decimal or 0x hex; HEX is two hex digits a byte, the record's");
  EcToolSay("bytes in order (numbers little-endian). A failed command's status is the");
  EcToolSay("tool's own (the Shell's lasterror). Codes, with their input bytes:");
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, "  read ");
  for (UINTN Index = 0; Index < ARRAY_SIZE(mCommands); Index++) {
    if (mCommands[Index].Input == NULL && mCommands[Index].Output != NULL) {
      EcToolAddText(&Line, " 0x");
      EcToolAddHex(&Line, mCommands[Index].Code, 4);
    }
  }
  EcToolPrint(&Line);
  EcToolStart(&Line);
  EcToolAddText(&Line, "  write");
  for (UINTN Index = 0; Index < ARRAY_SIZE(mCommands); Index++) {
    if (mCommands[Index].Input != NULL) {
      EcToolAddText(&Line, " 0x");
      EcToolAddHex(&Line, mCommands[Index].Code, 4);
      EcToolAddText(&Line, ":");
      // Each entry reads as code:bytes, for example " 0x0092:2" if that command's input record
      // were 2 bytes.
      EcToolAddDecimal(&Line, SizesOf(mCommands[Index].Code).InputSize);
    }
  }
  EcToolPrint(&Line);
}

// Returns the EC command's own status, which becomes the tool's status.
STATIC EFI_STATUS Failed(IN CONST COMMAND_INFO *Command, IN EFI_STATUS Status) {
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, "EcTool: ");
  AddCommand(&Line, Command);
  EcToolAddText(&Line, " failed: ");
  EcToolAddStatus(&Line, Status);
  EcToolPrintError(&Line);
  return Status;
}

/**
  The GPIO commands make up to 100 attempts, each as long as the bus lets it
  take: on a bus where nothing answers (each attempt ending in the bus's own
  time-outs) that is minutes. One exchange first, the version text, tells
  whether the EC answers at all; when it does not, the GPIO command is not
  sent and the line says why.
**/
STATIC EFI_STATUS ProbeForGpio(IN EC_PLATFORM_PROTOCOL *Ec, IN CONST COMMAND_INFO *Command,
                               OUT UINT8 *Output) {
  // Output serves as scratch for the version text. That text fits because RECORD_FITS checks every
  // record against RECORD_ROOM. Any status other than the two no-answer statuses, failures
  // included, counts as the EC answering.
  COMMAND_SIZES Sizes;
  CONST COMMAND_INFO *Probe = FindCommand(EC_CMD_READ_VERSION, &Sizes);
  CONST EFI_STATUS Status = Ec->EcCommand(Ec, Probe->Code, NULL, Output);
  if (Status != EFI_TIMEOUT && Status != EFI_NO_RESPONSE) {
    return EFI_SUCCESS;
  }
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, "EcTool: ");
  AddCommand(&Line, Command);
  EcToolAddText(&Line, " not sent: the EC does not answer (");
  AddCommand(&Line, Probe);
  EcToolAddText(&Line, " failed: ");
  EcToolAddStatus(&Line, Status);
  EcToolAddText(&Line, ")");
  EcToolPrintError(&Line);
  return Status;
}

STATIC EFI_STATUS Run(IN EC_PLATFORM_PROTOCOL *Ec, IN OUT REQUEST *Request) {
  CONST COMMAND_INFO *Command = Request->Command;
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  if (Request->Kind == RequestBlock) {
    // The block's bytes go by host address in Data. The command returns no record, so Output is
    // NULL.
    EC_BLOCK_WRITE_INPUT Block;
    Block.Address = Request->BlockAddress;
    Block.Length = (UINT32)Request->BlockLength;
    Block.Data = (UINT64)(UINTN)Request->BlockData;
    EFI_STATUS Status = Ec->EcCommand(Ec, Command->Code, &Block, NULL);
    if (EFI_ERROR(Status)) {
      return Failed(Command, Status);
    }
    EcToolAddText(&Line, "Wrote ");
    EcToolAddDecimal(&Line, Block.Length);
    EcToolAddText(&Line, Block.Length == 1 ? " byte at 0x" : " bytes at 0x");
    EcToolAddHex(&Line, Block.Address, 8);
    EcToolAddText(&Line, " (region ");
    // The region comes from bits 16 up and the offset from the low 16 bits. For example,
    // 0x00020010 is region 2, offset 0x0010.
    EcToolAddDecimal(&Line, Block.Address >> 16);
    EcToolAddText(&Line, ", offset 0x");
    EcToolAddHex(&Line, Block.Address & 0xFFFF, 4);
    EcToolAddText(&Line, ")");
    EcToolPrint(&Line);
    return EFI_SUCCESS;
  }

  // Read only on success, when the driver has written the whole record.
  UINT8 Output[RECORD_ROOM];
  // GPIO commands are sent only after the version probe shows the EC answers.
  if (Command->Code == EC_CMD_GET_GPIO || Command->Code == EC_CMD_SET_GPIO) {
    EFI_STATUS Status = ProbeForGpio(Ec, Command, Output);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // A record pointer is passed only where the command's field list says a record exists. Otherwise
  // NULL is passed.
  EFI_STATUS Status =
      Ec->EcCommand(Ec, Command->Code, Command->Input != NULL ? Request->Input : NULL,
                    Command->Output != NULL ? Output : NULL);
  if (EFI_ERROR(Status)) {
    return Failed(Command, Status);
  }
  if (Request->Kind == RequestVersion) {
    EcToolAddText(&Line, "EC firmware version ");
    EcToolAddQuoted(&Line, (CONST CHAR8 *)Output, EC_VERSION_TEXT_SIZE);
    EcToolPrint(&Line);
  } else if (Command->Code == EC_CMD_GET_GPIO || Command->Code == EC_CMD_SET_GPIO) {
    CONST BOOLEAN Get = Command->Code == EC_CMD_GET_GPIO;
    EcToolAddText(&Line, "GPIO ");
    EcToolAddDecimal(&Line, Request->Input[0]);
    EcToolAddText(&Line, Get ? ": level " : ": set to level ");
    // SET_GPIO returns no record, so the level shown for a set is the one that was sent.
    EcToolAddValue(&Line,
                   Get ? Output[OFFSET_OF(EC_GET_GPIO_OUTPUT, Level)]
                       : Request->Input[OFFSET_OF(EC_SET_GPIO_INPUT, Level)],
                   2);
    EcToolPrint(&Line);
  } else {
    AddCommand(&Line, Command);
    EcToolAddText(&Line, Command->Input != NULL ? " sent" : "");
    EcToolPrint(&Line);
    if (Command->Input != NULL) {
      PrintRecord(Command->Input, Request->Input);
    }
    if (Command->Output != NULL) {
      if (Command->Input != NULL) {
        EcToolStart(&Line);
        AddCommand(&Line, Command);
        EcToolAddText(&Line, " answered");
        EcToolPrint(&Line);
      }
      PrintRecord(Command->Output, Output);
    }
  }
  return EFI_SUCCESS;
}

// The order is: console, load options, split, parse, and only then the protocol lookup. A refused
// command line therefore never needs the protocol.
EFI_STATUS EFIAPI EcToolMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EcToolSetConsole(SystemTable);
  mBootServices = SystemTable->BootServices;

  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_STATUS Status =
      mBootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (EFI_ERROR(Status)) {
    EC_TOOL_LINE Line;
    EcToolStart(&Line);
    EcToolAddText(&Line, "EcTool: no command line (the image's loaded image protocol: ");
    EcToolAddStatus(&Line, Status);
    EcToolAddText(&Line, ")");
    EcToolPrintError(&Line);
    return Status;
  }
  EC_TOOL_ARGUMENTS Arguments;
  Status = EcToolSplit(Self->LoadOptions, Self->LoadOptionsSize, &Arguments);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  REQUEST Request;
  // Both are set before Parse, which can fail before touching them. The FreePool check at the end
  // reads BlockData on every path.
  Request.Command = NULL;
  Request.BlockData = NULL;
  Status = Parse(&Arguments, &Request);
  // Help needs no EC, so the protocol is not looked for.
  if (!EFI_ERROR(Status) && Request.Kind == RequestHelp) {
    Help();
  } else if (!EFI_ERROR(Status)) {
    EC_PLATFORM_PROTOCOL *Ec = NULL;
    Status = mBootServices->LocateProtocol(&gEcPlatformProtocolGuid, NULL, (VOID **)&Ec);
    if (EFI_ERROR(Status)) {
      EC_TOOL_LINE Line;
      EcToolStart(&Line);
      EcToolAddText(&Line, "EcTool: no EC platform protocol: ");
      EcToolAddStatus(&Line, Status);
      EcToolPrintError(&Line);
    } else {
      Status = Run(Ec, &Request);
    }
  }
  // Frees the block's pool on every path, including a failed lookup or a failed EC command.
  if (Request.BlockData != NULL) {
    mBootServices->FreePool(Request.BlockData);
  }
  return Status;
}
