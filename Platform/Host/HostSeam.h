/** @file
  The seam between the driver's host build and the virtual board.

  On the target, register accesses are volatile loads and stores, the counter
  is CNTPCT_EL0 and the processor hints are instructions. On the host these
  few operations are calls into the virtual board, which binds itself to a
  freshly loaded image through EcHostSeamBind before calling the image entry.
  The host image's timer library also asks the board for its delays, which
  the board serves exactly. Nothing else of the driver differs between the
  two builds.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef HOST_SEAM_H_
#define HOST_SEAM_H_

#include <Base.h>

extern "C" {

typedef struct {
  VOID *Board; // passed back as the first argument of every call
  UINT8 (*Read8)(VOID *Board, UINTN Address);
  UINT32 (*Read32)(VOID *Board, UINTN Address);
  VOID (*Write8)(VOID *Board, UINTN Address, UINT8 Value);
  VOID (*Write32)(VOID *Board, UINTN Address, UINT32 Value);
  // CallSite tells the counter reads of one place in the image from another.
  UINT64 (*ReadCounter)(VOID *Board, UINTN CallSite);
  VOID (*Delay)(VOID *Board, UINTN MicroSeconds); // one MicroSecondDelay
  VOID (*Pause)(VOID *Board);                     // one CpuPause
  VOID (*Breakpoint)(VOID *Board);                // the debugger trap of CpuBreakpoint
} HOST_SEAM;

// Exported by the host image; the board calls it after loading the image.
VOID EcHostSeamBind(CONST HOST_SEAM *Seam);
typedef VOID (*EC_HOST_SEAM_BIND)(CONST HOST_SEAM *Seam);

} // extern "C"

#endif // HOST_SEAM_H_
