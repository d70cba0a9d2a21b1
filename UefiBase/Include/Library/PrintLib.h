/** @file
  Formatted output into ASCII buffers.

  Conversions: %a (ASCII string, NULL prints "<null string>"), %c, %d (or %i),
  %u, %x, %X, %p (all 16 digits of the address), %r (EFI_STATUS name; a status
  without a name prints as 8 digits of its low 32 bits), %% ; flags '0' and '-',
  a width (number or '*', an INT32 argument) and 'l' or 'll' for 64-bit
  arguments. Hexadecimal digits are always upper case. "\n" in the format is
  emitted as CR LF ("\r\n" stays one CR LF).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PRINT_LIB_H_
#define PRINT_LIB_H_

#include <Base.h>

/**
  Formats into an ASCII buffer. At most BufferSize - 1 characters are stored
  and the rest is cut; the buffer always ends in NUL (unless BufferSize is
  0, when nothing is stored).

  @param[out] StartOfBuffer  The buffer.
  @param[in]  BufferSize     Its size in bytes, the NUL included.
  @param[in]  FormatString   The format.
  @param[in]  Marker         Its arguments.

  @return The number of characters stored, not counting the NUL.
**/
UINTN EFIAPI AsciiVSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                          IN CONST CHAR8 *FormatString, IN VA_LIST Marker);

/**
  Formats into an ASCII buffer, as AsciiVSPrint does.

  @param[out] StartOfBuffer  The buffer.
  @param[in]  BufferSize     Its size in bytes, the NUL included.
  @param[in]  FormatString   The format.
  @param[in]  ...            Its arguments.

  @return The number of characters stored, not counting the NUL.
**/
UINTN EFIAPI AsciiSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                         IN CONST CHAR8 *FormatString, ...);

#endif // PRINT_LIB_H_
