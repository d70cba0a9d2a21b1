/** @file
  The module's AutoGen.c, which EDK II's build generates for EcPlatformDxe
  from its INF files and the platform's DSC, written once by hand for the
  builds without EDK II: the module's name, its patchable settings with their
  built values, and the lists that the image entry runs. The constructors run
  in the order EDK II derives from the libraries' dependencies: the debug
  library's (which brings up the console), the boot services table, then the
  ExitBootServices registrations of recorded writes, bus access and pool.
  The destructors undo them in reverse.
**/
#include <AutoGen.h>
#include <Library/DebugLib.h>
#include <Library/I2cLib.h>
#include <Library/UefiDriverEntryPoint.h>

// The EC bus's hardware mutex: I2C_NO_MUTEX means none. Owner value 0 reads
// the same as a free mutex: holding it could never be told apart from not
// holding it. The values can still be patched in a built image, so set-up
// checks them again.
static_assert((EC_BUS_MUTEX_ID) >= 0 && (EC_BUS_MUTEX_ID) <= I2C_NO_MUTEX,
              "EC bus mutex: a mutex number 0..254, or 0xFF for none");
static_assert((EC_BUS_MUTEX_OWNER) >= 0 && (EC_BUS_MUTEX_OWNER) <= 0xFF,
              "EC bus mutex: an owner value is one byte");
static_assert((EC_BUS_MUTEX_ID) == I2C_NO_MUTEX || (EC_BUS_MUTEX_OWNER) != 0,
              "EC bus mutex: a real mutex needs a non-zero owner value");

static CHAR8 mModuleName[] = "EcPlatformDxe";

extern "C" {

CHAR8 *gEfiCallerBaseName = mModuleName;

// Assertions stop in a dead loop; guarded prints are off.
volatile UINT8 _gPcd_BinaryPatch_PcdDebugPropertyMask =
    DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED | DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED;
volatile UINT8 _gPcd_BinaryPatch_PcdEcBusMutexId = EC_BUS_MUTEX_ID;
volatile UINT8 _gPcd_BinaryPatch_PcdEcBusMutexOwner = EC_BUS_MUTEX_OWNER;

} // extern "C"

VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable) {
  BaseDebugLibSerialPortConstructor();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  MmioRecordLibConstructor(ImageHandle, SystemTable);
  I2cLibConstructor(ImageHandle, SystemTable);
  ExitPhaseMemoryAllocationLibConstructor(ImageHandle, SystemTable);
}

EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable) {
  return EcPlatformDxeStart(ImageHandle, SystemTable);
}

VOID EFIAPI ProcessLibraryDestructorList(IN EFI_HANDLE ImageHandle,
                                         IN EFI_SYSTEM_TABLE *SystemTable) {
  ExitPhaseMemoryAllocationLibDestructor(ImageHandle, SystemTable);
  I2cLibDestructor(ImageHandle, SystemTable);
  MmioRecordLibDestructor(ImageHandle, SystemTable);
}
