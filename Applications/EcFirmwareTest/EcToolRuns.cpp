/** @file
  EcTool against the started driver in real firmware: the firmware's own
  loader loads \EcTool.efi from the boot volume, and each command starts it
  with its command line in the load options, as the Shell does. The bus has no
  EC, so every command must fail with the driver's status: the tool's status
  is the driver's, and it prints exactly one line, naming the command and that
  status. What it prints is caught by wrapping the consoles' OutputString;
  how long each run took is read from the generic counter and printed.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleTextOut.h>

namespace {

CONST CHAR16 *Wide(IN CONST char16_t *Text) {
  return reinterpret_cast<CONST CHAR16 *>(Text);
}

struct TOOL_RUN {
  CONST CHAR8 *CommandLine;
  // The tool's line: these, with the status's name between them.
  CONST CHAR8 *LineStart;
  CONST CHAR8 *LineEnd;
};

// The GPIO commands' 100 attempts are not sent once the version text shows
// that nothing answers.
#define NOT_SENT(Command)                                                                          \
  "EcTool: " Command " not sent: the EC does not answer "                                          \
  "(0x3FFF EC_CMD_READ_VERSION failed: ",                                                          \
      ")"

// Each command of the tool once; the block write spans two chunks.
constexpr TOOL_RUN mRuns[] = {
    {"EcTool version", "EcTool: 0x3FFF EC_CMD_READ_VERSION failed: ", ""},
    {"EcTool info", "EcTool: 0x0600 EC_CMD_READ_INFO failed: ", ""},
    {"EcTool gpio get 12", NOT_SENT("0x0093 EC_CMD_GET_GPIO")},
    {"EcTool gpio set 12 1", NOT_SENT("0x0092 EC_CMD_SET_GPIO")},
    {"EcTool read 0x3E01", "EcTool: 0x3E01 EC_CMD_READ_3E01 failed: ", ""},
    {"EcTool write 0x0021 7856341209", "EcTool: 0x0021 EC_CMD_WRITE_0021 failed: ", ""},
    {"EcTool block 0x00010100 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "EcTool: 0x3E10 EC_CMD_BLOCK_WRITE failed: ", ""},
};

// Long enough for the block write's three attempts of its first chunk, each
// ending in the bus's half-second waits; far below what a GPIO command's 100
// attempts would take.
constexpr UINT64 TOOL_RUN_LIMIT_MS = 5000;

// The statuses an exchange with no EC can end with, by the names the tool
// prints.
struct STATUS_NAME {
  EFI_STATUS Status;
  CONST CHAR8 *Name;
};
constexpr STATUS_NAME mNames[] = {
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
};

constexpr UINTN CAUGHT_SIZE = 400;

// What the tool printed, as ASCII, and how many lines.
CHAR8 mCaught[CAUGHT_SIZE];
UINTN mCaughtLength;
UINTN mCaughtLines;
EFI_TEXT_STRING mConOutString;
EFI_TEXT_STRING mStdErrString;

VOID Catch(IN CONST CHAR16 *String) {
  for (; *String != 0; String++) {
    if (*String == '\n') {
      mCaughtLines++;
    } else if (*String != '\r' && mCaughtLength + 1 < CAUGHT_SIZE) {
      mCaught[mCaughtLength++] = *String < 0x80 ? (CHAR8)*String : '?';
    }
  }
  mCaught[mCaughtLength] = 0;
}

EFI_STATUS EFIAPI CatchConOut(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String) {
  Catch(String);
  return mConOutString(This, String);
}

EFI_STATUS EFIAPI CatchStdErr(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String) {
  Catch(String);
  return mStdErrString(This, String);
}

// The consoles' OutputString wrapped (once, where both are one protocol), or
// put back.
VOID CatchConsoles(IN BOOLEAN On) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Err = gST->StdErr != gST->ConOut ? gST->StdErr : NULL;
  if (On) {
    mCaughtLength = 0;
    mCaughtLines = 0;
    mCaught[0] = 0;
    mConOutString = gST->ConOut->OutputString;
    gST->ConOut->OutputString = CatchConOut;
    if (Err != NULL) {
      mStdErrString = Err->OutputString;
      Err->OutputString = CatchStdErr;
    }
  } else {
    gST->ConOut->OutputString = mConOutString;
    if (Err != NULL) {
      Err->OutputString = mStdErrString;
    }
  }
}

UINT64 Counter(VOID) {
  UINT64 Count;
  __asm__ volatile("isb\n\tmrs %0, cntpct_el0" : "=r"(Count) : : "memory");
  return Count;
}

UINT64 CounterHz(VOID) {
  UINT64 Hz;
  __asm__ volatile("mrs %0, cntfrq_el0" : "=r"(Hz));
  return Hz;
}

BOOLEAN SameText(IN CONST CHAR8 *A, IN CONST CHAR8 *B) {
  while (*A != 0 && *A == *B) {
    A++;
    B++;
  }
  return *A == *B;
}

constexpr UINTN COMMAND_LINE_SIZE = 100;

// The command line as the Shell passes it: UCS-2 with its 0; its size in bytes.
UINT32 CommandLineOf(IN CONST CHAR8 *Text, OUT CHAR16 *Line) {
  UINTN Length = 0;
  while (Text[Length] != 0 && Length + 1 < COMMAND_LINE_SIZE) {
    Line[Length] = (UINT8)Text[Length];
    Length++;
  }
  Line[Length] = 0;
  return (UINT32)((Length + 1) * sizeof(CHAR16));
}

// The line the tool must print for Run failing with Status.
VOID ExpectedLine(IN CONST TOOL_RUN &Run, IN EFI_STATUS Status, OUT CHAR8 *Line, IN UINTN Size) {
  CONST CHAR8 *Name = "(a status the driver does not return here)";
  for (CONST STATUS_NAME &Known : mNames) {
    Name = Known.Status == Status ? Known.Name : Name;
  }
  AsciiSPrint(Line, Size, "%a%a%a", Run.LineStart, Name, Run.LineEnd);
}

} // namespace

VOID EFIAPI RunEcTool(VOID) {
  CONST UINT64 Hz = CounterHz();
  for (CONST TOOL_RUN &Run : mRuns) {
    EFI_HANDLE Tool = NULL;
    EFI_STATUS Status = LoadImageFile(Wide(u"\\EcTool.efi"), &Tool);
    EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
    if (!EFI_ERROR(Status)) {
      Status = gBS->HandleProtocol(Tool, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
    }
    Check(!EFI_ERROR(Status), "EcTool loaded by the firmware: %r", Status);
    if (EFI_ERROR(Status)) {
      return;
    }
    // As the Shell passes it: the whole line, the program's name first.
    CHAR16 CommandLine[COMMAND_LINE_SIZE];
    Image->LoadOptionsSize = CommandLineOf(Run.CommandLine, CommandLine);
    Image->LoadOptions = CommandLine;

    CatchConsoles(TRUE);
    CONST UINT64 Start = Counter();
    Status = gBS->StartImage(Tool, NULL, NULL);
    CONST UINT64 Ticks = Counter() - Start;
    CatchConsoles(FALSE);

    CHAR8 Expected[160];
    ExpectedLine(Run, Status, Expected, sizeof(Expected));
    CONST UINT64 Milliseconds = Ticks / (Hz / 1000);
    Check(EFI_ERROR(Status) && mCaughtLines == 1 && SameText(mCaught, Expected) &&
              Milliseconds < TOOL_RUN_LIMIT_MS,
          "%a: %r in %lu ms, printed \"%a\"", Run.CommandLine, Status, Milliseconds, mCaught);
  }
}
