/** @file
  Watches the task priority changes that one image makes: the boot services'
  RaiseTPL and RestoreTPL are replaced by wrappers that note each call coming
  from inside the image and pass every call on. Calls from elsewhere (firmware
  timer notifications running when the level drops) are passed on unseen.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "EcFirmwareTest.h"

#include <Library/UefiBootServicesTableLib.h>

namespace {

EFI_RAISE_TPL mFirmwareRaise;
EFI_RESTORE_TPL mFirmwareRestore;
UINTN mImageStart;
UINTN mImageEnd;
TPL_PROBE mSeen;

BOOLEAN FromImage(IN VOID *ReturnAddress) {
  UINTN Address = (UINTN)ReturnAddress;
  return Address >= mImageStart && Address < mImageEnd;
}

EFI_TPL EFIAPI ProbeRaise(IN EFI_TPL NewTpl) {
  if (FromImage(__builtin_return_address(0))) {
    mSeen.Raises++;
    mSeen.Raised = NewTpl;
  }
  return mFirmwareRaise(NewTpl);
}

VOID EFIAPI ProbeRestore(IN EFI_TPL OldTpl) {
  if (FromImage(__builtin_return_address(0))) {
    mSeen.Restores++;
    mSeen.Restored = OldTpl;
  }
  mFirmwareRestore(OldTpl);
}

// The table's checksum covers its members: keep it true after a change.
VOID UpdateChecksum(VOID) {
  UINT32 Crc = 0;
  gBS->Hdr.CRC32 = 0;
  gBS->CalculateCrc32(gBS, gBS->Hdr.HeaderSize, &Crc);
  gBS->Hdr.CRC32 = Crc;
}

} // namespace

VOID EFIAPI TplProbeStart(IN CONST VOID *ImageBase, IN UINT64 ImageSize) {
  mImageStart = (UINTN)ImageBase;
  mImageEnd = mImageStart + ImageSize;
  mSeen = TPL_PROBE{};
  mFirmwareRaise = gBS->RaiseTPL;
  mFirmwareRestore = gBS->RestoreTPL;
  gBS->RaiseTPL = ProbeRaise;
  gBS->RestoreTPL = ProbeRestore;
  UpdateChecksum();
}

TPL_PROBE EFIAPI TplProbeTake(VOID) {
  TPL_PROBE Seen = mSeen;
  mSeen = TPL_PROBE{};
  return Seen;
}

VOID EFIAPI TplProbeStop(VOID) {
  gBS->RaiseTPL = mFirmwareRaise;
  gBS->RestoreTPL = mFirmwareRestore;
  UpdateChecksum();
}
