/** @file
  EcTool's command line: the words of the load options, and the numbers and
  bytes read from them. Every value is checked whole before anything is sent
  to the EC.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcTool.h"

// The load options' character at Index, read byte by byte.
STATIC CHAR16 OptionChar(IN CONST UINT8 *Text, IN UINTN Index) {
  // Combines two bytes, low byte first, so bytes 0x41 0x00 give L'A'. No CHAR16 is ever loaded
  // from Text, so the alignment of the load options does not matter.
  return (CHAR16)(Text[2 * Index] | (Text[2 * Index + 1] << 8));
}

STATIC BOOLEAN IsSpace(IN CHAR16 Char) {
  return Char == ' ' || Char == '\t';
}

CHAR16 EcToolWordChar(IN CONST EC_TOOL_WORD *Word, IN UINTN Index) {
  return OptionChar(Word->Text, Word->Start + Index);
}

// Matches only when the word and Text are the same length and case. A shorter Text fails at its
// NUL inside the loop. The final test makes a longer Text fail, so the word "gp" never matches
// "gpio".
BOOLEAN EcToolWordIs(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *Text) {
  UINTN Index = 0;
  for (; Index < Word->Length; Index++) {
    if (Text[Index] == '\0' || EcToolWordChar(Word, Index) != (UINT8)Text[Index]) {
      return FALSE;
    }
  }
  return Text[Index] == '\0';
}

// Words end at a space, a tab, a NUL or the end of the buffer. An odd last byte of OptionsSize is
// dropped by the division. Each word keeps a pointer into Options rather than a copy, so the load
// options must outlive Arguments.
EFI_STATUS EcToolSplit(IN CONST VOID *Options OPTIONAL, IN UINT32 OptionsSize,
                       OUT EC_TOOL_ARGUMENTS *Arguments) {
  Arguments->Count = 0;
  CONST UINT8 *Text = (CONST UINT8 *)Options;
  // NULL options give length 0, so the result is no words and EFI_SUCCESS.
  CONST UINTN Length = Text == NULL ? 0 : OptionsSize / sizeof(CHAR16);
  BOOLEAN Name = TRUE; // the first word is the program's name
  UINTN Index = 0;
  for (;;) {
    while (Index < Length && IsSpace(OptionChar(Text, Index))) {
      Index++;
    }
    // A NUL ends the whole command line, even if more bytes follow it in the buffer.
    if (Index == Length || OptionChar(Text, Index) == 0) {
      return EFI_SUCCESS;
    }
    EC_TOOL_WORD Word = {Text, Index, 0};
    while (Index < Length && OptionChar(Text, Index) != 0 && !IsSpace(OptionChar(Text, Index))) {
      Index++;
    }
    Word.Length = Index - Word.Start;
    if (Name) {
      Name = FALSE;
      continue;
    }
    // The count is tested before storing, so Words is never written past EC_TOOL_MAX_WORDS.
    if (Arguments->Count == EC_TOOL_MAX_WORDS) {
      EcToolComplain("EcTool: too many arguments; EcTool help lists the commands");
      return EFI_INVALID_PARAMETER;
    }
    Arguments->Words[Arguments->Count++] = Word;
  }
}

// Returns -1 for any character that is not a digit in Base; letters count only in base 16.
STATIC INTN DigitValue(IN CHAR16 Char, IN UINTN Base) {
  INTN Value = -1;
  if (Char >= '0' && Char <= '9') {
    Value = Char - '0';
  } else if (Base == 16 && Char >= 'a' && Char <= 'f') {
    Value = Char - 'a' + 10;
  } else if (Base == 16 && Char >= 'A' && Char <= 'F') {
    Value = Char - 'A' + 10;
  }
  return Value;
}

// "EcTool: <What> "<word>" <Problem>"
STATIC EFI_STATUS Refuse(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *What,
                         IN CONST CHAR8 *Problem) {
  EC_TOOL_LINE Line;
  EcToolStartAbout(&Line, What, Word);
  EcToolAddText(&Line, Problem);
  EcToolPrintError(&Line);
  return EFI_INVALID_PARAMETER;
}

// "0x" switches to hex only when at least one character follows it. A bare "0x" (length 2) stays
// decimal and is refused at the 'x'.
EFI_STATUS EcToolNumber(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *What, IN UINT64 Minimum,
                        IN UINT64 Maximum, OUT UINT64 *Value) {
  UINTN Base = 10;
  UINTN Index = 0;
  if (Word->Length > 2 && EcToolWordChar(Word, 0) == '0' &&
      (EcToolWordChar(Word, 1) == 'x' || EcToolWordChar(Word, 1) == 'X')) {
    Base = 16;
    Index = 2;
  }
  UINT64 Number = 0;
  BOOLEAN TooLarge = FALSE;
  for (; Index < Word->Length; Index++) {
    CONST INTN Digit = DigitValue(EcToolWordChar(Word, Index), Base);
    if (Digit < 0) {
      return Refuse(Word, What, "is not a number: expected decimal digits or 0x and hex digits");
    }
    // Number * Base + Digit overflows exactly when Number > (max - Digit) / Base. Example in base
    // 10: Number 1844674407370955161 with digit 5 passes and gives the maximum, while digit 6 sets
    // TooLarge. The scan goes on, so a bad digit later still reports "not a number".
    if (Number > (~(UINT64)0 - (UINT64)Digit) / Base) {
      TooLarge = TRUE;
    } else {
      Number = Number * Base + (UINT64)Digit;
    }
  }
  // A zero-length word skips the loop and would otherwise read as 0.
  if (Word->Length == 0) {
    return Refuse(Word, What, "is not a number");
  }
  if (TooLarge || Number < Minimum || Number > Maximum) {
    EC_TOOL_LINE Line;
    EcToolStartAbout(&Line, What, Word);
    EcToolAddText(&Line, "is out of range (");
    EcToolAddDecimal(&Line, Minimum);
    EcToolAddText(&Line, " to ");
    EcToolAddDecimal(&Line, Maximum);
    // When the maximum is 9 or less, the hex forms would only repeat the decimal ones.
    if (Maximum > 9) {
      EcToolAddText(&Line, ", 0x");
      EcToolAddHex(&Line, Minimum, 1);
      EcToolAddText(&Line, " to 0x");
      EcToolAddHex(&Line, Maximum, 1);
    }
    EcToolAddText(&Line, ")");
    EcToolPrintError(&Line);
    return EFI_INVALID_PARAMETER;
  }
  *Value = Number;
  return EFI_SUCCESS;
}

// Every digit is checked before the count is checked, so "0G1" reports the bad digit rather than
// the odd count. With Bytes NULL, only Count is set. Callers use this to check a length or size an
// allocation, then call again to fill the bytes. For example, "0C01" gives Count 2 and the bytes
// 0x0C 0x01.
EFI_STATUS EcToolHexBytes(IN CONST EC_TOOL_WORD *Word, IN CONST CHAR8 *What,
                          OUT UINT8 *Bytes OPTIONAL, OUT UINTN *Count) {
  for (UINTN Index = 0; Index < Word->Length; Index++) {
    if (DigitValue(EcToolWordChar(Word, Index), 16) < 0) {
      return Refuse(Word, What, "is not hex bytes: expected two hex digits a byte, such as 0C01");
    }
  }
  if (Word->Length % 2 != 0) {
    return Refuse(Word, What, "has an odd number of hex digits: expected two a byte");
  }
  *Count = Word->Length / 2;
  for (UINTN Index = 0; Bytes != NULL && Index < *Count; Index++) {
    Bytes[Index] = (UINT8)(DigitValue(EcToolWordChar(Word, 2 * Index), 16) * 16 +
                           DigitValue(EcToolWordChar(Word, 2 * Index + 1), 16));
  }
  return EFI_SUCCESS;
}
