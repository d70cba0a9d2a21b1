/** @file
  Private declarations of the EC platform driver: the EC bus context and its
  set-up, the EC host-command exchange, the command set and the entry.
**/
#ifndef EC_PLATFORM_DXE_H_
#define EC_PLATFORM_DXE_H_

#include <Uefi.h>
#include <Library/I2cLib.h>
#include <Protocol/EcPlatform.h>

#define EC_BUS_CONTROLLER 6
#define EC_SLAVE_ADDRESS  0x76
#define EC_DEFAULT_BUS_HZ 100000

// Build settings of the image (patchable on the host board): the hardware
// mutex that guards the EC bus after ExitBootServices.
extern "C" UINT8 PcdEcBusMutexId;
extern "C" UINT8 PcdEcBusMutexOwner;

// The EC bus context, created at start-up; NULL if it could not be allocated.
extern I2C_CONTEXT *gEcBusContext;

VOID EFIAPI EcBusSetup(VOID);

EFI_STATUS EFIAPI EcHostCommand(IN UINT16 Command, IN CONST UINT8 *Data OPTIONAL,
                                IN UINTN DataLength, OUT UINT8 *Response,
                                IN OUT UINTN *ResponseLength);

EFI_STATUS EFIAPI EcCommand(IN EC_PLATFORM_PROTOCOL *This, IN UINT32 Command,
                            IN VOID *Input OPTIONAL, OUT VOID *Output OPTIONAL);

EFI_STATUS EFIAPI EcPlatformDxeEntryPoint(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);

#endif // EC_PLATFORM_DXE_H_
