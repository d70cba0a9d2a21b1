/** @file
  The module's AutoGen.h, which EDK II's build generates for each module from
  its INF files and the platform's DSC, written once by hand for the builds
  without EDK II and forced into every source of their images as EDK II
  does: the module's name, the PCDs (fixed and patchable settings of the
  board profile, the dynamic-ex token) and the start-up routines that the
  lists in UefiBase/AutoGen call. The definitions are in UefiBase/AutoGen.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef AUTO_GEN_H_
#define AUTO_GEN_H_

#include <Uefi.h>
#include <Guid/PlatformTokenSpace.h>

extern "C" {

extern CHAR8 *gEfiCallerBaseName;

extern CONST volatile UINT64 _gPcd_FixedAtBuild_PcdPl011Base;
#define _PCD_GET_MODE_64_PcdPl011Base _gPcd_FixedAtBuild_PcdPl011Base

extern CONST volatile UINT32 _gPcd_FixedAtBuild_PcdPl011ClockFrequency;
#define _PCD_GET_MODE_32_PcdPl011ClockFrequency _gPcd_FixedAtBuild_PcdPl011ClockFrequency

extern CONST volatile UINT64 _gPcd_FixedAtBuild_PcdI2cFirstBase;
#define _PCD_GET_MODE_64_PcdI2cFirstBase _gPcd_FixedAtBuild_PcdI2cFirstBase

extern CONST volatile UINT64 _gPcd_FixedAtBuild_PcdI2cBaseStride;
#define _PCD_GET_MODE_64_PcdI2cBaseStride _gPcd_FixedAtBuild_PcdI2cBaseStride

extern CONST volatile UINT64 _gPcd_FixedAtBuild_PcdHwMutexBase;
#define _PCD_GET_MODE_64_PcdHwMutexBase _gPcd_FixedAtBuild_PcdHwMutexBase

extern volatile UINT8 _gPcd_BinaryPatch_PcdDebugPropertyMask;
#define _PCD_GET_MODE_8_PcdDebugPropertyMask _gPcd_BinaryPatch_PcdDebugPropertyMask

extern volatile UINT8 _gPcd_BinaryPatch_PcdEcBusMutexId;
#define _PCD_GET_MODE_8_PcdEcBusMutexId _gPcd_BinaryPatch_PcdEcBusMutexId

extern volatile UINT8 _gPcd_BinaryPatch_PcdEcBusMutexOwner;
#define _PCD_GET_MODE_8_PcdEcBusMutexOwner _gPcd_BinaryPatch_PcdEcBusMutexOwner

#define _PCD_TOKEN_EX_PcdEcBusInitialized(GuidPtr) PLATFORM_TOKEN_EC_BUS_INITIALIZED

// The library constructors and destructors, and the module's entry point.
RETURN_STATUS EFIAPI BaseDebugLibSerialPortConstructor(VOID);
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                      IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ExitPhaseMemoryAllocationLibConstructor(IN EFI_HANDLE ImageHandle,
                                                          IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ExitPhaseMemoryAllocationLibDestructor(IN EFI_HANDLE ImageHandle,
                                                         IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI MmioRecordLibStart(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI MmioRecordLibDestructor(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI I2cLibStart(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI I2cLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI EcPlatformDxeStart(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

} // extern "C"

#include <Library/PcdLib.h>

#endif // AUTO_GEN_H_
