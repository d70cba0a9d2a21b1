/** @file
  A caller of the EC platform protocol written in C, as most firmware that
  uses it is. It locates the protocol through boot services, runs a few
  commands with the records of the protocol's header (the version text, a
  16-bit read, a GPIO set and read back, a block write, and a block write
  whose data address is missing) and prints each result on the console:

    EcCommandSample: 0x3E01 EFI_SUCCESS output 3412 Value=0x1234

  the code, the status, the output record's bytes as EcCommand left them
  ("-" for a command without one), then the record's fields.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Uefi.h>
#include <Protocol/EcPlatform.h>
#include <Protocol/SimpleTextOut.h>

EFI_GUID gEcPlatformProtocolGuid = EC_PLATFORM_PROTOCOL_GUID;

#define SAMPLE_GPIO          12
#define SAMPLE_BLOCK_ADDRESS EC_BLOCK_ADDRESS(1, 0x0100)
#define SAMPLE_BLOCK_LENGTH  40 // two chunks
#define SAMPLE_LINE_SIZE     160

// One line of text being put together, as CHAR16 for ConOut.
typedef struct {
  CHAR16 Text[SAMPLE_LINE_SIZE];
  UINTN Length;
} SAMPLE_LINE;

STATIC EFI_SYSTEM_TABLE *mSystemTable;

STATIC VOID AddChar(SAMPLE_LINE *Line, CHAR8 Char) {
  if (Line->Length + 1 < SAMPLE_LINE_SIZE) {
    Line->Text[Line->Length++] = (CHAR16)(UINT8)Char;
  }
}

STATIC VOID AddText(SAMPLE_LINE *Line, CONST CHAR8 *Text) {
  while (*Text != '\0') {
    AddChar(Line, *Text++);
  }
}

STATIC VOID AddHex(SAMPLE_LINE *Line, UINT64 Value, UINTN Digits) {
  STATIC CONST CHAR8 Hex[] = "0123456789ABCDEF";
  while (Digits-- > 0) {
    AddChar(Line, Hex[(Value >> (4 * Digits)) & 0xF]);
  }
}

STATIC VOID AddDecimal(SAMPLE_LINE *Line, UINT64 Value) {
  CHAR8 Digits[20];
  UINTN Count = 0;
  do {
    Digits[Count++] = (CHAR8)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count > 0) {
    AddChar(Line, Digits[--Count]);
  }
}

STATIC VOID AddStatus(SAMPLE_LINE *Line, EFI_STATUS Status) {
  STATIC CONST struct {
    EFI_STATUS Status;
    CONST CHAR8 *Name;
  } Names[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
      {EFI_TIMEOUT, "EFI_TIMEOUT"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
  };
  for (UINTN Index = 0; Index < ARRAY_SIZE(Names); Index++) {
    if (Names[Index].Status == Status) {
      AddText(Line, Names[Index].Name);
      return;
    }
  }
  AddText(Line, "0x");
  AddHex(Line, Status, 16);
}

// Starts a command's line: the code, the status and the output bytes.
STATIC VOID StartLine(SAMPLE_LINE *Line, UINT32 Command, EFI_STATUS Status, CONST VOID *Output,
                      UINTN OutputSize) {
  Line->Length = 0;
  AddText(Line, "EcCommandSample: 0x");
  AddHex(Line, Command, 4);
  AddChar(Line, ' ');
  AddStatus(Line, Status);
  AddText(Line, " output ");
  if (OutputSize == 0) {
    AddChar(Line, '-');
  }
  for (UINTN Index = 0; Index < OutputSize; Index++) {
    AddHex(Line, ((CONST UINT8 *)Output)[Index], 2);
  }
}

STATIC VOID PrintLine(SAMPLE_LINE *Line) {
  AddChar(Line, '\r');
  AddChar(Line, '\n');
  Line->Text[Line->Length] = 0;
  mSystemTable->ConOut->OutputString(mSystemTable->ConOut, Line->Text);
}

STATIC VOID ReadVersion(EC_PLATFORM_PROTOCOL *Ec) {
  EC_READ_VERSION_OUTPUT Version = {{0}};
  EFI_STATUS Status = Ec->EcCommand(Ec, EC_CMD_READ_VERSION, NULL, &Version);
  SAMPLE_LINE Line;
  StartLine(&Line, EC_CMD_READ_VERSION, Status, &Version, sizeof(Version));
  if (!EFI_ERROR(Status)) {
    AddText(&Line, " Text=\"");
    AddText(&Line, Version.Text);
    AddChar(&Line, '"');
  }
  PrintLine(&Line);
}

STATIC VOID Read3E01(EC_PLATFORM_PROTOCOL *Ec) {
  EC_READ_3E01_OUTPUT Value = {0};
  EFI_STATUS Status = Ec->EcCommand(Ec, EC_CMD_READ_3E01, NULL, &Value);
  SAMPLE_LINE Line;
  StartLine(&Line, EC_CMD_READ_3E01, Status, &Value, sizeof(Value));
  if (!EFI_ERROR(Status)) {
    AddText(&Line, " Value=0x");
    AddHex(&Line, Value.Value, 4);
  }
  PrintLine(&Line);
}

STATIC VOID SetAndReadGpio(EC_PLATFORM_PROTOCOL *Ec) {
  EC_SET_GPIO_INPUT Set = {SAMPLE_GPIO, 1};
  EFI_STATUS Status = Ec->EcCommand(Ec, EC_CMD_SET_GPIO, &Set, NULL);
  SAMPLE_LINE Line;
  StartLine(&Line, EC_CMD_SET_GPIO, Status, NULL, 0);
  PrintLine(&Line);

  EC_GET_GPIO_INPUT Get = {SAMPLE_GPIO};
  EC_GET_GPIO_OUTPUT Got = {0, 0};
  Status = Ec->EcCommand(Ec, EC_CMD_GET_GPIO, &Get, &Got);
  StartLine(&Line, EC_CMD_GET_GPIO, Status, &Got, sizeof(Got));
  AddText(&Line, " Gpio=");
  AddDecimal(&Line, Got.Gpio);
  if (!EFI_ERROR(Status)) {
    AddText(&Line, " Level=");
    AddDecimal(&Line, Got.Level);
  }
  PrintLine(&Line);
}

STATIC VOID WriteBlock(EC_PLATFORM_PROTOCOL *Ec, CONST UINT8 *Data, UINT32 Length) {
  EC_BLOCK_WRITE_INPUT Block;
  Block.Address = SAMPLE_BLOCK_ADDRESS;
  Block.Length = Length;
  Block.Data = (UINT64)(UINTN)Data;
  EFI_STATUS Status = Ec->EcCommand(Ec, EC_CMD_BLOCK_WRITE, &Block, NULL);
  SAMPLE_LINE Line;
  StartLine(&Line, EC_CMD_BLOCK_WRITE, Status, NULL, 0);
  AddText(&Line, " Address=0x");
  AddHex(&Line, Block.Address, 8);
  AddText(&Line, " Length=");
  AddDecimal(&Line, Block.Length);
  AddText(&Line, Data == NULL ? " Data=0" : " Data=buffer");
  PrintLine(&Line);
}

EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  mSystemTable = SystemTable;

  EC_PLATFORM_PROTOCOL *Ec = NULL;
  EFI_STATUS Status =
      SystemTable->BootServices->LocateProtocol(&gEcPlatformProtocolGuid, NULL, (VOID **)&Ec);
  if (EFI_ERROR(Status)) {
    SAMPLE_LINE Line = {{0}, 0};
    AddText(&Line, "EcCommandSample: no EC platform protocol: ");
    AddStatus(&Line, Status);
    PrintLine(&Line);
    return Status;
  }

  ReadVersion(Ec);
  Read3E01(Ec);
  SetAndReadGpio(Ec);

  UINT8 Data[SAMPLE_BLOCK_LENGTH];
  for (UINTN Index = 0; Index < sizeof(Data); Index++) {
    Data[Index] = (UINT8)Index;
  }
  WriteBlock(Ec, Data, sizeof(Data));
  // Bytes to write with no address to take them from: refused, nothing sent.
  WriteBlock(Ec, NULL, 4);
  return EFI_SUCCESS;
}
