/** @file
  The UEFI event groups this driver joins with CreateEventEx.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef GUID_EVENT_GROUP_H_
#define GUID_EVENT_GROUP_H_

#include <Uefi.h>

// Signalled by ExitBootServices before any notification of its own group,
// while boot services, pool among them, are still fully available.
inline EFI_GUID gEfiEventBeforeExitBootServicesGuid = {
    0x8BE0E274, 0x3970, 0x4B44, {0x80, 0xC5, 0x1A, 0xB9, 0x50, 0x2F, 0x3B, 0xFC}};

// The ExitBootServices group itself: joining it is the same as creating an
// event of type EVT_SIGNAL_EXIT_BOOT_SERVICES.
inline EFI_GUID gEfiEventExitBootServicesGuid = {
    0x27ABF055, 0xB1B8, 0x4C26, {0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF}};

#endif // GUID_EVENT_GROUP_H_
