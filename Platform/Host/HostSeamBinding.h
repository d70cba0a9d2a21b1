/** @file
  The seam the board bound to this host image, for the host instances of the
  library classes. Private to Platform/Host.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef HOST_SEAM_BINDING_H_
#define HOST_SEAM_BINDING_H_

#include <HostSeam.h>

extern CONST HOST_SEAM *gHostSeam;

#endif // HOST_SEAM_BINDING_H_
