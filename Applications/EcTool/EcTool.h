/** @file
  Private declarations of EcTool, the EC tool for the UEFI Shell: the words of
  its command line, the numbers and bytes read from them, and the lines it
  prints.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef EC_TOOL_H_
#define EC_TOOL_H_

#include <Uefi.h>
#include <Protocol/EcPlatform.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleTextOut.h>

//
// The command line, as the Shell passes it in the loaded image's load
// options: UCS-2 text, the program's name first, words separated by spaces.
//

// Words after the program's name; a command line with more is refused.
#define EC_TOOL_MAX_WORDS 8

typedef struct {
  CONST UINT8 *Text; // the load options, read byte by byte: they may lie at any address
  UINTN Start;       // in characters from Text
  UINTN Length;      // in characters
} EC_TOOL_WORD;

typedef struct {
  UINTN Count;
  EC_TOOL_WORD Words[EC_TOOL_MAX_WORDS];
} EC_TOOL_ARGUMENTS;

/**
  Splits the load options into words and drops the first (the program's
  name). Reads no further than OptionsSize bytes and stops at a 0 character.

  @retval EFI_SUCCESS            Arguments holds the words.
  @retval EFI_INVALID_PARAMETER  More than EC_TOOL_MAX_WORDS words; a line
                                 saying so was printed.
**/
EFI_STATUS EcToolSplit(IN CONST VOID *Options OPTIONAL, IN UINT32 OptionsSize,
                       OUT EC_TOOL_ARGUMENTS *Arguments);

// The word's character at Index (below its Length).
CHAR16 EcToolWordChar(IN CONST EC_TOOL_WORD *Word, IN UINTN Index);

// TRUE when the word is exactly Text.
BOOLEAN EcToolWordIs(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *Text);

/**
  Reads a number, decimal or 0x hex, from Minimum to Maximum. Anything else
  (an empty word, another character, a value out of range) prints one line
  naming the argument (What) and gives EFI_INVALID_PARAMETER.
**/
EFI_STATUS EcToolNumber(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *What, IN UINT64 Minimum,
                        IN UINT64 Maximum, OUT UINT64 *Value);

/**
  Reads bytes written as hex digits, two a byte, no separators. Counts them
  when Bytes is NULL. An odd number of digits or another character prints one
  line naming the argument (What) and gives EFI_INVALID_PARAMETER.
**/
EFI_STATUS EcToolHexBytes(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *What,
                          OUT UINT8 *Bytes OPTIONAL, OUT UINTN *Count);

//
// Lines for people, sent whole to the console: results to ConOut, errors to
// StdErr (which the Shell can redirect), each error line starting "EcTool: ".
//

#define EC_TOOL_LINE_SIZE 200

typedef struct {
  CHAR16 Text[EC_TOOL_LINE_SIZE];
  UINTN Length;
} EC_TOOL_LINE;

// The console the lines go to.
VOID EcToolSetConsole(IN EFI_SYSTEM_TABLE *SystemTable);

VOID EcToolStart(OUT EC_TOOL_LINE *Line);
// The start of an error line about an argument: EcTool: <What> "<word>" .
VOID EcToolStartAbout(OUT EC_TOOL_LINE *Line, IN CONST CHAR8 *What, IN CONST EC_TOOL_WORD *Word);
VOID EcToolAddText(IN OUT EC_TOOL_LINE *Line, IN CONST CHAR8 *Text);
// A word of the command line as given; characters beyond ASCII as '?'.
VOID EcToolAddWord(IN OUT EC_TOOL_LINE *Line, IN CONST EC_TOOL_WORD *Word);
VOID EcToolAddHex(IN OUT EC_TOOL_LINE *Line, IN UINT64 Value, IN UINTN Digits);
VOID EcToolAddDecimal(IN OUT EC_TOOL_LINE *Line, IN UINT64 Value);
// "0x1234 (4660)".
VOID EcToolAddValue(IN OUT EC_TOOL_LINE *Line, IN UINT64 Value, IN UINTN Digits);
// Text between quotes; a character outside printable ASCII as \xNN.
VOID EcToolAddQuoted(IN OUT EC_TOOL_LINE *Line, IN CONST CHAR8 *Text, IN UINTN Size);
// The status's name, such as EFI_DEVICE_ERROR; else its value in hex.
VOID EcToolAddStatus(IN OUT EC_TOOL_LINE *Line, IN EFI_STATUS Status);

VOID EcToolPrint(IN OUT EC_TOOL_LINE *Line);
VOID EcToolPrintError(IN OUT EC_TOOL_LINE *Line);
// A whole line of fixed text.
VOID EcToolSay(IN CONST CHAR8 *Text);
VOID EcToolComplain(IN CONST CHAR8 *Text);

// The application's entry, called with the image's handle and the system table.
EFI_STATUS EFIAPI EcToolMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#endif // EC_TOOL_H_
