/** @file
  What EDK II's build gives EcTool, written once by hand for the builds
  without EDK II: the GUIDs of the protocols it names (its AutoGen.c) and the
  application entry that firmware calls (MdePkg's UefiApplicationEntryPoint;
  EcTool uses no library with a constructor or destructor).

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Uefi.h>
#include <Protocol/EcPlatform.h>
#include <Protocol/LoadedImage.h>

EFI_STATUS EFIAPI EcToolMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

EFI_GUID gEcPlatformProtocolGuid = EC_PLATFORM_PROTOCOL_GUID;
EFI_GUID gEfiLoadedImageProtocolGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;

EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  return EcToolMain(ImageHandle, SystemTable);
}
