/** @file
  Debug output to the serial console, with its level filter and assertions.
**/
#ifndef DEBUG_LIB_H_
#define DEBUG_LIB_H_

#include <Base.h>

#define DEBUG_INFO  0x00000040u
#define DEBUG_ERROR 0x80000000u

#define DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED      0x01
#define DEBUG_PROPERTY_DEBUG_PRINT_ENABLED       0x02
#define DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED 0x10
#define DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED   0x20

// The image's debug property mask: a patchable module variable, read afresh
// at every test.
extern "C" volatile UINT8 PcdDebugPropertyMask;

VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);
BOOLEAN EFIAPI DebugAssertEnabled(VOID);
BOOLEAN EFIAPI DebugPrintEnabled(VOID);
BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel);

// The guarded form: printed only when guarded prints are enabled in the mask
// and the level passes.
#define DEBUG(Expression)                                                                          \
  do {                                                                                             \
    if (DebugPrintEnabled()) {                                                                     \
      DebugPrintGuarded Expression;                                                                \
    }                                                                                              \
  } while (FALSE)

#define DebugPrintGuarded(Level, ...)                                                              \
  do {                                                                                             \
    if (DebugPrintLevelEnabled(Level)) {                                                           \
      DebugPrint(Level, __VA_ARGS__);                                                              \
    }                                                                                              \
  } while (FALSE)

// An error status stops the image when assertions are enabled. File and Line
// name the assertion site.
#define ASSERT_EFI_ERROR_AT(StatusParameter, File, Line)                                           \
  do {                                                                                             \
    if (DebugAssertEnabled()) {                                                                    \
      if (RETURN_ERROR(StatusParameter)) {                                                         \
        DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter));               \
        DebugAssert(File, Line, "!(((INTN)(RETURN_STATUS)(Status)) < 0)");                         \
      }                                                                                            \
    }                                                                                              \
  } while (FALSE)

#endif // DEBUG_LIB_H_
