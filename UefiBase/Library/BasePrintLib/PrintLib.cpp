/** @file
  The formatter behind the console messages: a small printf over an ASCII
  buffer, with the firmware's conventions (upper-case hexadecimal digits,
  status names for %r, "<null string>" for a NULL %a, "\n" sent as CR LF).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Uefi.h>
#include <Library/PrintLib.h>

namespace {

constexpr UINT8 FLAG_LEFT_JUSTIFY = 0x01;
constexpr UINT8 FLAG_ZERO_PAD = 0x02;

// Longest number text: 20 decimal digits of a UINT64, or 16 hexadecimal ones.
constexpr UINTN MAX_NUMBER_DIGITS = 20;

CONST CHAR8 mHexDigits[] = "0123456789ABCDEF";

// The statuses that have a name. The names are kept in the table itself, so
// that it holds no pointer for the loader to relocate.
struct STATUS_NAME {
  UINT8 Code; // the status without its error bit
  CHAR8 Name[18];
};

constexpr STATUS_NAME mStatusNames[] = {
    {(UINT8)EFI_SUCCESS, "Success"},
    {(UINT8)EFI_INVALID_PARAMETER, "Invalid Parameter"},
    {(UINT8)EFI_UNSUPPORTED, "Unsupported"},
    {(UINT8)EFI_DEVICE_ERROR, "Device Error"},
    {(UINT8)EFI_OUT_OF_RESOURCES, "Out of Resources"},
    {(UINT8)EFI_NOT_FOUND, "Not Found"},
    {(UINT8)EFI_NO_RESPONSE, "No Response"},
    {(UINT8)EFI_TIMEOUT, "Time out"},
};

// Stores what fits (leaving room for the NUL) and drops the rest.
struct OUTPUT {
  CHAR8 *Buffer;
  UINTN Capacity; // characters that may be stored, without the NUL
  UINTN Length;

  VOID Put(CHAR8 Character) {
    if (Length < Capacity) {
      Buffer[Length++] = Character;
    }
  }

  // Stops once the buffer is full, so that a huge width costs nothing.
  VOID Repeat(CHAR8 Character, UINTN Count) {
    while (Count-- > 0 && Length < Capacity) {
      Put(Character);
    }
  }
};

UINTN AsciiLength(CONST CHAR8 *String) {
  UINTN Length = 0;
  while (String[Length] != '\0') {
    Length++;
  }
  return Length;
}

// One field: Prefix (a sign, or nothing) then Text, padded to Width.
VOID PutField(OUTPUT &Out, CONST CHAR8 *Prefix, CONST CHAR8 *Text, UINTN TextLength, UINTN Width,
              UINT8 Flags) {
  UINTN PrefixLength = AsciiLength(Prefix);
  UINTN Padding = Width > PrefixLength + TextLength ? Width - PrefixLength - TextLength : 0;
  if ((Flags & FLAG_LEFT_JUSTIFY) == 0 && (Flags & FLAG_ZERO_PAD) == 0) {
    Out.Repeat(' ', Padding);
  }
  for (UINTN Index = 0; Index < PrefixLength; Index++) {
    Out.Put(Prefix[Index]);
  }
  if ((Flags & FLAG_LEFT_JUSTIFY) == 0 && (Flags & FLAG_ZERO_PAD) != 0) {
    // Zeros go between the sign and the digits.
    Out.Repeat('0', Padding);
  }
  for (UINTN Index = 0; Index < TextLength; Index++) {
    Out.Put(Text[Index]);
  }
  if ((Flags & FLAG_LEFT_JUSTIFY) != 0) {
    Out.Repeat(' ', Padding);
  }
}

// Characters of the format that stand for themselves.
VOID PutText(OUTPUT &Out, CONST CHAR8 *Text, UINTN Length) {
  PutField(Out, "", Text, Length, 0, 0);
}

VOID PutNumber(OUTPUT &Out, UINT64 Magnitude, BOOLEAN Negative, UINT32 Base, UINTN Width,
               UINT8 Flags) {
  CHAR8 Digits[MAX_NUMBER_DIGITS];
  UINTN Start = MAX_NUMBER_DIGITS;
  do {
    Digits[--Start] = mHexDigits[Magnitude % Base];
    Magnitude /= Base;
  } while (Magnitude != 0);
  PutField(Out, Negative ? "-" : "", &Digits[Start], MAX_NUMBER_DIGITS - Start, Width, Flags);
}

VOID PutString(OUTPUT &Out, CONST CHAR8 *String, UINTN Width, UINT8 Flags) {
  // Strings are padded with spaces whatever the flags say.
  PutField(Out, "", String, AsciiLength(String), Width, (UINT8)(Flags & FLAG_LEFT_JUSTIFY));
}

VOID PutStatus(OUTPUT &Out, EFI_STATUS Status, UINTN Width, UINT8 Flags) {
  for (CONST STATUS_NAME &Entry : mStatusNames) {
    if (Status == (Entry.Code == 0 ? EFI_SUCCESS : ENCODE_ERROR(Entry.Code))) {
      PutString(Out, Entry.Name, Width, Flags);
      return;
    }
  }
  // Unnamed: the low 32 bits, always as eight digits.
  PutNumber(Out, (UINT32)Status, FALSE, 16, Width > 8 ? Width : 8,
            (UINT8)(Flags | (Width > 8 ? 0 : FLAG_ZERO_PAD)));
}

} // namespace

UINTN EFIAPI AsciiVSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                          IN CONST CHAR8 *FormatString, IN VA_LIST Marker) {
  if (StartOfBuffer == NULL || BufferSize == 0) {
    return 0;
  }
  OUTPUT Out = {StartOfBuffer, BufferSize - 1, 0};
  if (FormatString == NULL) {
    StartOfBuffer[0] = '\0';
    return 0;
  }

  for (CONST CHAR8 *Format = FormatString; *Format != '\0'; Format++) {
    if (*Format == '\n') {
      PutText(Out, "\r\n", 2);
      continue;
    }
    if (*Format == '\r' && Format[1] == '\n') {
      // Already a CR LF: keep it as one line end.
      PutText(Out, "\r\n", 2);
      Format++;
      continue;
    }
    if (*Format != '%') {
      PutText(Out, Format, 1);
      continue;
    }

    UINT8 Flags = 0;
    for (Format++;; Format++) {
      if (*Format == '-') {
        Flags |= FLAG_LEFT_JUSTIFY;
      } else if (*Format == '0') {
        Flags |= FLAG_ZERO_PAD;
      } else {
        break;
      }
    }

    UINTN Width = 0;
    if (*Format == '*') {
      INT32 Argument = VA_ARG(Marker, INT32);
      if (Argument < 0) {
        Flags |= FLAG_LEFT_JUSTIFY;
        Width = 0 - (UINTN)(INT64)Argument;
      } else {
        Width = (UINTN)Argument;
      }
      Format++;
    } else {
      while (*Format >= '0' && *Format <= '9') {
        Width = Width * 10 + (UINTN)(*Format - '0');
        Format++;
      }
    }

    BOOLEAN Long = FALSE;
    while (*Format == 'l') {
      Long = TRUE;
      Format++;
    }

    switch (*Format) {
    case 'a': {
      CONST CHAR8 *String = VA_ARG(Marker, CONST CHAR8 *);
      PutString(Out, String != NULL ? String : "<null string>", Width, Flags);
      break;
    }
    case 'c': {
      CHAR8 Character = (CHAR8)VA_ARG(Marker, INT32);
      PutField(Out, "", &Character, 1, Width, (UINT8)(Flags & FLAG_LEFT_JUSTIFY));
      break;
    }
    case 'd':
    case 'i': {
      INT64 Value = Long ? VA_ARG(Marker, INT64) : (INT64)VA_ARG(Marker, INT32);
      // Negate as unsigned so that the most negative value keeps its magnitude.
      UINT64 Magnitude = Value < 0 ? 0 - (UINT64)Value : (UINT64)Value;
      PutNumber(Out, Magnitude, Value < 0, 10, Width, Flags);
      break;
    }
    case 'u':
    case 'x':
    case 'X': {
      UINT64 Value = Long ? VA_ARG(Marker, UINT64) : (UINT64)VA_ARG(Marker, UINT32);
      PutNumber(Out, Value, FALSE, *Format == 'u' ? 10 : 16, Width, Flags);
      break;
    }
    case 'p': {
      // The whole address, zero-padded to the pointer's digits.
      UINT64 Value = (UINT64)(UINTN)VA_ARG(Marker, VOID *);
      PutNumber(Out, Value, FALSE, 16, Width > 16 ? Width : 16,
                (UINT8)(Flags | (Width > 16 ? 0 : FLAG_ZERO_PAD)));
      break;
    }
    case 'r':
      PutStatus(Out, VA_ARG(Marker, EFI_STATUS), Width, Flags);
      break;
    case '%':
      PutText(Out, Format, 1);
      break;
    case '\0':
      // A lone '%' at the end of the format: nothing to convert.
      Format--;
      break;
    default:
      // Unknown conversion: show it as written so the mistake is visible.
      PutText(Out, "%", 1);
      PutText(Out, Format, 1);
      break;
    }
  }

  StartOfBuffer[Out.Length] = '\0';
  return Out.Length;
}

UINTN EFIAPI AsciiSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                         IN CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN Length = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Length;
}
