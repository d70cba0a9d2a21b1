/** @file
  The seam the board bound to this host image, for the host instances of the
  library classes. Private to Platform/Host.
**/
#ifndef HOST_SEAM_BINDING_H_
#define HOST_SEAM_BINDING_H_

#include <HostSeam.h>

extern CONST HOST_SEAM *gHostSeam;

#endif // HOST_SEAM_BINDING_H_
