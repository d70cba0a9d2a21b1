/** @file
  EcTool's lines: put together as ASCII, sent to the console as UCS-2, one
  whole line a call. Results go to ConOut, errors to StdErr.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcTool.h"

// Both stay NULL until EcToolSetConsole runs, and Send drops a line whose console is NULL, so a
// line printed before that call is lost without error.
STATIC EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *mOut;
STATIC EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *mErr;

// The error statuses by their number (the value without its top bit).
STATIC CONST CHAR8 *CONST mErrorNames[] = {
    NULL,
    "EFI_LOAD_ERROR",
    "EFI_INVALID_PARAMETER",
    "EFI_UNSUPPORTED",
    "EFI_BAD_BUFFER_SIZE",
    "EFI_BUFFER_TOO_SMALL",
    "EFI_NOT_READY",
    "EFI_DEVICE_ERROR",
    "EFI_WRITE_PROTECTED",
    "EFI_OUT_OF_RESOURCES",
    "EFI_VOLUME_CORRUPTED",
    "EFI_VOLUME_FULL",
    "EFI_NO_MEDIA",
    "EFI_MEDIA_CHANGED",
    "EFI_NOT_FOUND",
    "EFI_ACCESS_DENIED",
    "EFI_NO_RESPONSE",
    "EFI_NO_MAPPING",
    "EFI_TIMEOUT",
    "EFI_NOT_STARTED",
    "EFI_ALREADY_STARTED",
    "EFI_ABORTED",
    "EFI_ICMP_ERROR",
    "EFI_TFTP_ERROR",
    "EFI_PROTOCOL_ERROR",
    "EFI_INCOMPATIBLE_VERSION",
    "EFI_SECURITY_VIOLATION",
    "EFI_CRC_ERROR",
    "EFI_END_OF_MEDIA",
    NULL,
    NULL,
    "EFI_END_OF_FILE",
    "EFI_INVALID_LANGUAGE",
    "EFI_COMPROMISED_DATA",
};

VOID EcToolSetConsole(IN EFI_SYSTEM_TABLE *SystemTable) {
  mOut = SystemTable->ConOut;
  // A system table without StdErr still shows errors, by sending them to ConOut with the results.
  mErr = SystemTable->StdErr != NULL ? SystemTable->StdErr : SystemTable->ConOut;
}

VOID EcToolStart(OUT EC_TOOL_LINE *Line) {
  Line->Length = 0;
}

// Room is kept for the line end and the terminating 0; a longer line is cut.
STATIC VOID AddChar(IN OUT EC_TOOL_LINE *Line, IN CHAR16 Char) {
  // Text has 200 slots, and a character is kept only while Length + 3 < 200, so a line holds at
  // most 197 characters (Length 196 is the last to grow). That leaves slots 197 to 199 for the
  // "\r", "\n" and 0 that Send writes without checking.
  if (Line->Length + 3 < EC_TOOL_LINE_SIZE) {
    Line->Text[Line->Length++] = Char;
  }
}

VOID EcToolStartAbout(OUT EC_TOOL_LINE *Line, IN CONST CHAR8 *What, IN CONST EC_TOOL_WORD *Word) {
  EcToolStart(Line);
  EcToolAddText(Line, "EcTool: ");
  EcToolAddText(Line, What);
  EcToolAddText(Line, " \"");
  EcToolAddWord(Line, Word);
  EcToolAddText(Line, "\" ");
}

VOID EcToolAddText(IN OUT EC_TOOL_LINE *Line, IN CONST CHAR8 *Text) {
  while (*Text != '\0') {
    // The cast through UINT8 widens a byte above 0x7F to the same code unit instead of
    // sign-extending it into a large CHAR16.
    AddChar(Line, (UINT8)*Text++);
  }
}

VOID EcToolAddWord(IN OUT EC_TOOL_LINE *Line, IN CONST EC_TOOL_WORD *Word) {
  for (UINTN Index = 0; Index < Word->Length; Index++) {
    CONST CHAR16 Char = EcToolWordChar(Word, Index);
    // Control characters such as a tab, and any UCS-2 character at or above 0x7F, become '?'.
    AddChar(Line, Char >= ' ' && Char < 0x7F ? Char : '?');
  }
}

VOID EcToolAddHex(IN OUT EC_TOOL_LINE *Line, IN UINT64 Value, IN UINTN Digits) {
  STATIC CONST CHAR8 Hex[] = "0123456789ABCDEF";
  // At least Digits digits, more where the value needs them.
  while (Digits < 16 && (Value >> (4 * Digits)) != 0) {
    Digits++;
  }
  // The post-decrement counts the shift from Digits - 1 down to 0, most significant digit first.
  // With Value 0x1234 and Digits 2, the loop above stops at 4 (0x1234 >> 16 is 0), so this prints
  // 1234. The cap of 16 keeps the shift below 64.
  while (Digits-- > 0) {
    AddChar(Line, (UINT8)Hex[(Value >> (4 * Digits)) & 0xF]);
  }
}

VOID EcToolAddDecimal(IN OUT EC_TOOL_LINE *Line, IN UINT64 Value) {
  // Twenty is the digit count of the largest UINT64, 18446744073709551615.
  CHAR8 Digits[20];
  UINTN Count = 0;
  // The do-while loop gives a Value of 0 the single digit "0".
  do {
    Digits[Count++] = (CHAR8)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count > 0) {
    // The digits were collected least significant first, so they are sent in reverse.
    AddChar(Line, (UINT8)Digits[--Count]);
  }
}

VOID EcToolAddValue(IN OUT EC_TOOL_LINE *Line, IN UINT64 Value, IN UINTN Digits) {
  EcToolAddText(Line, "0x");
  EcToolAddHex(Line, Value, Digits);
  EcToolAddText(Line, " (");
  EcToolAddDecimal(Line, Value);
  EcToolAddText(Line, ")");
}

VOID EcToolAddQuoted(IN OUT EC_TOOL_LINE *Line, IN CONST CHAR8 *Text, IN UINTN Size) {
  AddChar(Line, '"');
  // The loop stops at Size or at a 0 byte, whichever comes first, so Text need not be terminated.
  for (UINTN Index = 0; Index < Size && Text[Index] != '\0'; Index++) {
    CONST UINT8 Char = (UINT8)Text[Index];
    // A quote and a backslash are escaped as well, so the quoted text reads back without
    // ambiguity. A byte 0x0A, for example, prints as \x0A.
    if (Char >= ' ' && Char < 0x7F && Char != '"' && Char != '\\') {
      AddChar(Line, Char);
    } else {
      EcToolAddText(Line, "\\x");
      EcToolAddHex(Line, Char, 2);
    }
  }
  AddChar(Line, '"');
}

VOID EcToolAddStatus(IN OUT EC_TOOL_LINE *Line, IN EFI_STATUS Status) {
  // Clearing the top bit turns an error into its table index, for example EFI_DEVICE_ERROR into 7.
  CONST UINTN Number = Status & ~MAX_BIT;
  if (Status == EFI_SUCCESS) {
    EcToolAddText(Line, "EFI_SUCCESS");
  } else if (EFI_ERROR(Status) && Number < ARRAY_SIZE(mErrorNames) && mErrorNames[Number] != NULL) {
    EcToolAddText(Line, mErrorNames[Number]);
  } else {
    EcToolAddText(Line, "status 0x");
    EcToolAddHex(Line, Status, 16);
  }
}

STATIC VOID Send(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console, IN OUT EC_TOOL_LINE *Line) {
  // These three writes rely on AddChar always leaving three free slots.
  Line->Text[Line->Length++] = '\r';
  Line->Text[Line->Length++] = '\n';
  Line->Text[Line->Length] = 0;
  if (Console != NULL) {
    Console->OutputString(Console, Line->Text);
  }
}

VOID EcToolPrint(IN OUT EC_TOOL_LINE *Line) {
  Send(mOut, Line);
}

VOID EcToolPrintError(IN OUT EC_TOOL_LINE *Line) {
  Send(mErr, Line);
}

VOID EcToolSay(IN CONST CHAR8 *Text) {
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, Text);
  EcToolPrint(&Line);
}

VOID EcToolComplain(IN CONST CHAR8 *Text) {
  EC_TOOL_LINE Line;
  EcToolStart(&Line);
  EcToolAddText(&Line, Text);
  EcToolPrintError(&Line);
}
