// STUB: replaced by the recorded register writes.
#include <Library/MmioRecordLib.h>

EFI_STATUS EFIAPI MmioRecordLibConstructor(VOID) {
  return EFI_SUCCESS;
}
