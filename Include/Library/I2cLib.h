/** @file
  The I2C host controller library: one context per controller, set-up, the
  polled transfer engine and serialised bus access.
**/
#ifndef I2C_LIB_H_
#define I2C_LIB_H_

#include <Uefi.h>
#include <Pi/PiI2c.h>

// C linkage, as for every library class of an EDK II package: modules written
// in C link against it too.
extern "C" {

#define I2C_CONTROLLER_COUNT 8
#define I2C_NO_MUTEX         0xFF // MutexId of a controller without a hardware mutex

typedef struct {
  UINT8 Index;         // controller number, 0 to 7
  UINTN MmioBase;      // register block
  UINT32 PendingError; // ISR bits of an error to clear when the message ends; 0 = none
  UINT8 *TxBuffer;     // next byte to send of the write in progress
  UINT8 *RxBuffer;     // next byte to fill of the read in progress
  UINT32 TxRemaining;  // bytes of the write in progress still to send
  UINT32 RxRemaining;  // bytes of the read in progress still to receive
  UINT32 BusFrequency; // Hz: the target, then the achieved frequency
  UINT8 MutexId;       // hardware mutex taken after ExitBootServices; I2C_NO_MUTEX = none
  UINT8 MutexOwner;    // value written to take that mutex; never 0, which a free mutex reads
} I2C_CONTEXT;

// Tables indexed by controller number; all ones past the last controller.
UINTN EFIAPI I2cGetMmioBase(IN UINT8 Index);
UINT32 EFIAPI I2cGetBusFrequency(IN UINT8 Index);

// Set-up.
EFI_STATUS EFIAPI I2cEnvInit(IN UINT8 Index);
EFI_STATUS EFIAPI I2cCalculateDivider(IN OUT UINT32 *Frequency, OUT UINT32 *DivB, OUT UINT32 *DivA);
EFI_STATUS EFIAPI I2cControllerInit(IN I2C_CONTEXT *Context);
VOID EFIAPI I2cControllerClear(IN UINTN MmioBase);

// Transfer engine.
EFI_STATUS EFIAPI I2cProcessRequest(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                                    IN EFI_I2C_REQUEST_PACKET *RequestPacket);
// EFI_TIMEOUT when the flush has not finished within half a second.
EFI_STATUS EFIAPI I2cClearFifo(IN UINTN MmioBase);
VOID EFIAPI I2cReleaseHold(IN UINTN MmioBase);

// Bus access. The constructor registers I2cExitBootServicesNotify, which
// switches the transfers to the hardware mutex, and returns the status of
// that registration; the library's destructor, for an image that is about to
// be unloaded, closes the event again.
EFI_STATUS EFIAPI I2cTransfer(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                              IN EFI_I2C_REQUEST_PACKET *RequestPacket);
EFI_STATUS EFIAPI I2cLibConstructor(VOID);
VOID EFIAPI I2cExitBootServicesNotify(IN EFI_EVENT Event, IN VOID *Context);

extern EFI_EVENT gI2cExitBootServicesEvent;
extern BOOLEAN gI2cAfterExitBootServices;

} // extern "C"

#endif // I2C_LIB_H_
