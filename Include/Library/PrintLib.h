/** @file
  Formatted output into ASCII buffers.

  Conversions: %a (ASCII string, NULL prints "<null string>"), %c, %d, %u, %x,
  %X, %p, %r (EFI_STATUS name), %% ; flags '0' and '-', a width (number or '*'),
  and 'l' for 64-bit arguments. Hexadecimal digits are always upper case.
  "\n" in the format is emitted as CR LF.
**/
#ifndef PRINT_LIB_H_
#define PRINT_LIB_H_

#include <Base.h>

// Returns the number of characters produced, not counting the terminating NUL.
// At most BufferSize - 1 characters are stored; the buffer always ends in NUL.
UINTN EFIAPI AsciiVSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                          IN CONST CHAR8 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI AsciiSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                         IN CONST CHAR8 *FormatString, ...);

#endif // PRINT_LIB_H_
