// STUB: replaced by the bus access routines.
#include <Library/I2cLib.h>

EFI_STATUS EFIAPI I2cLibConstructor(VOID) {
  return EFI_SUCCESS;
}
