/** @file
  The debug library's setting as its tests reach it. Private to the debug
  library and its tests.
**/
#ifndef DEBUG_LIB_INTERNAL_H_
#define DEBUG_LIB_INTERNAL_H_

#include <Library/DebugLib.h>

// The image's debug property mask (DEBUG_PROPERTY_*): a patchable module
// variable, read afresh at every test.
extern "C" volatile UINT8 PcdDebugPropertyMask;

#endif // DEBUG_LIB_INTERNAL_H_
