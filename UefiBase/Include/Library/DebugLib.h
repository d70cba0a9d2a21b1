/** @file
  Debug output to the serial console, with its level filter and assertions.
  The call-site macros expand as EDK II's do, so that a site prints the same
  text in either build.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef DEBUG_LIB_H_
#define DEBUG_LIB_H_

#include <Base.h>

#define DEBUG_INFO  0x00000040u
#define DEBUG_ERROR 0x80000000u

// Bits of the image's PcdDebugPropertyMask.
#define DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED      0x01
#define DEBUG_PROPERTY_DEBUG_PRINT_ENABLED       0x02
#define DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED 0x10
#define DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED   0x20

/**
  Prints a message on the console if its level passes the build's filter
  (DEBUG_ERROR and DEBUG_INFO), whatever the property mask says. Text past
  255 characters is cut.

  @param[in] ErrorLevel  DEBUG_ERROR or DEBUG_INFO.
  @param[in] Format      The format, as PrintLib reads it.
  @param[in] ...         Its arguments.
**/
VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);

/**
  Prints "ASSERT [module] File(Line): Description" whatever the level and
  the print bits say, then breaks into the debugger or stops in a dead loop
  as the property mask says, or returns when it says neither.

  @param[in] FileName     The assertion site's file.
  @param[in] LineNumber   Its line.
  @param[in] Description  The condition that failed.
**/
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);

/**
  Tells whether assertions are checked.

  @retval TRUE   The property mask enables assertions.
  @retval FALSE  It does not.
**/
BOOLEAN EFIAPI DebugAssertEnabled(VOID);

/**
  Tells whether guarded prints (the DEBUG form) are printed.

  @retval TRUE   The property mask enables them.
  @retval FALSE  It does not.
**/
BOOLEAN EFIAPI DebugPrintEnabled(VOID);

/**
  Tells whether a guarded print of a level is printed; DebugPrint's own
  filter decides afterwards.

  @param[in] ErrorLevel  The level.

  @retval TRUE   The level has a bit of the low 32 set.
  @retval FALSE  It has none.
**/
BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel);

// The guarded form: printed only when guarded prints are enabled in the mask
// and the level passes.
#define DEBUG(Expression)                                                                          \
  do {                                                                                             \
    if (DebugPrintEnabled()) {                                                                     \
      _DEBUG_PRINT Expression;                                                                     \
    }                                                                                              \
  } while (FALSE)

#define _DEBUG_PRINT(PrintLevel, ...)                                                              \
  do {                                                                                             \
    if (DebugPrintLevelEnabled(PrintLevel)) {                                                      \
      DebugPrint(PrintLevel, __VA_ARGS__);                                                         \
    }                                                                                              \
  } while (FALSE)

// The site's file name and line, and its expression with the macros in it
// expanded (the extra level of expansion is what makes them expand).
#define DEBUG_EXPRESSION_STRING(Expression) #Expression
#define _ASSERT(Expression)                                                                        \
  DebugAssert(__FILE_NAME__, __LINE__, DEBUG_EXPRESSION_STRING(Expression))

// An error status stops the image when assertions are enabled.
#define ASSERT_EFI_ERROR(StatusParameter)                                                          \
  do {                                                                                             \
    if (DebugAssertEnabled()) {                                                                    \
      if (EFI_ERROR(StatusParameter)) {                                                            \
        DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter));               \
        _ASSERT(!EFI_ERROR(StatusParameter));                                                      \
      }                                                                                            \
    }                                                                                              \
  } while (FALSE)

#endif // DEBUG_LIB_H_
