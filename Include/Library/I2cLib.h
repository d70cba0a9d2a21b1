/** @file
  The I2C host controller library: one context per controller, its set-up,
  and serialised transfers on it.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef I2C_LIB_H_
#define I2C_LIB_H_

#include <Uefi.h>
#include <Pi/PiI2c.h>

// C linkage, as for every library class of an EDK II package: modules written
// in C link against it too.
#ifdef __cplusplus
extern "C" {
#endif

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

/**
  Returns where a controller's registers lie.

  @param[in] Index  The controller number.

  @return The register base, or MAX_UINTN for a number above 7.
**/
UINTN EFIAPI I2cGetMmioBase(IN UINT8 Index);

/**
  Returns the bus frequency a controller is set up for.

  @param[in] Index  The controller number.

  @return The frequency in Hz, or MAX_UINT32 for a number above 7.
**/
UINT32 EFIAPI I2cGetBusFrequency(IN UINT8 Index);

/**
  Enables a controller's clock and releases its reset, through the
  platform's clock and reset protocols. Their results are not examined.

  @param[in] Index  The controller number.

  @retval EFI_SUCCESS      The clock and reset were asked for.
  @retval EFI_UNSUPPORTED  The number is above 7.
  @retval Others           The status of a clock or reset protocol lookup
                           that failed; nothing was asked for.
**/
EFI_STATUS EFIAPI I2cEnvInit(IN UINT8 Index);

/**
  Programs a controller: the clock dividers for Context->BusFrequency (the
  slowest setting if none fits), master mode with 7-bit addressing and
  acknowledge, the time-out, then the clear sequence. Every register write
  is also recorded for the platform.

  @param[in, out] Context  The controller. BusFrequency becomes the
                           frequency reached, when dividers were found.

  @retval EFI_SUCCESS            Dividers were found for the frequency.
  @retval EFI_INVALID_PARAMETER  The frequency is 0 or out of the dividers'
                                 reach; the slowest setting was programmed.
  @retval EFI_UNSUPPORTED        No divider pair stays at or below the
                                 frequency; the slowest setting was
                                 programmed.
**/
EFI_STATUS EFIAPI I2cControllerInit(IN I2C_CONTEXT *Context);

/**
  Runs one request packet on a controller with the bus to itself: at
  TPL_NOTIFY before ExitBootServices, under the controller's hardware mutex
  (if it has one) after it. The packet is a run of writes, optionally closed
  by one read, to one slave, joined by repeated starts and ended by one stop.

  @param[in] Context        The controller, or NULL if it was never set up.
  @param[in] SlaveAddress   The slave; bits above bit 9 are ignored.
  @param[in] RequestPacket  At least one operation; every write at least one
                            byte long; a buffer wherever there are bytes.

  @retval EFI_SUCCESS            Every operation completed.
  @retval EFI_DEVICE_ERROR       Context is NULL; after ExitBootServices, the
                                 mutex's owner value is 0; or the controller
                                 reported an error other than a missing
                                 acknowledge or a time-out, or offered more
                                 data than the read asked for.
  @retval EFI_INVALID_PARAMETER  The packet is NULL, breaks the rules above,
                                 or has a read before its last operation.
  @retval EFI_NO_RESPONSE        The slave did not acknowledge.
  @retval EFI_TIMEOUT            The hardware mutex could not be taken; the
                                 bus stayed active; the controller's time-out
                                 fired; or the controller stopped making
                                 progress.
**/
EFI_STATUS EFIAPI I2cTransfer(IN I2C_CONTEXT *Context, IN UINT32 SlaveAddress,
                              IN EFI_I2C_REQUEST_PACKET *RequestPacket);

/**
  Registers the ExitBootServices notification that switches I2cTransfer to
  the hardware mutex. A failed registration stops the image when assertions
  are enabled. The library's destructor, for an image that is about to be
  unloaded, closes the event again.

  @retval EFI_SUCCESS  The notification is registered.
  @retval Others       The status of the failed registration.
**/
EFI_STATUS EFIAPI I2cLibConstructor(VOID);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // I2C_LIB_H_
