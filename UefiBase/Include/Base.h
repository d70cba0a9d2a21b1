/** @file
  Base types of the firmware: fixed-width integers, BOOLEAN, NULL, variable
  arguments and the status codes shared by every module.

  Written without any standard library header so that the same sources build
  freestanding for the AArch64 image and hosted for the virtual board. The
  driver is C++; callers of its protocol are mostly C, so everything a public
  protocol header needs from here compiles as C11 too.

  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef BASE_H_
#define BASE_H_

typedef __UINT8_TYPE__ UINT8;
typedef __INT8_TYPE__ INT8;
typedef __UINT16_TYPE__ UINT16;
typedef __INT16_TYPE__ INT16;
typedef __UINT32_TYPE__ UINT32;
typedef __INT32_TYPE__ INT32;
typedef unsigned long long UINT64;
typedef long long INT64;
typedef UINT64 UINTN;
typedef INT64 INTN;
typedef char CHAR8;
typedef UINT16 CHAR16;
typedef UINT8 BOOLEAN;
typedef void VOID;

// A compile-time check in either language.
#ifdef __cplusplus
#define STATIC_ASSERT static_assert
#else
#define STATIC_ASSERT _Static_assert
#endif

// Byte offset of Field in the record type TYPE.
#define OFFSET_OF(TYPE, Field) ((UINTN) __builtin_offsetof(TYPE, Field))

STATIC_ASSERT(sizeof(void *) == 8, "64-bit targets only");
STATIC_ASSERT(sizeof(UINTN) == sizeof(void *), "UINTN holds a pointer");

#define TRUE  ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#ifndef NULL
#ifdef __cplusplus
#define NULL nullptr
#else
#define NULL ((VOID *)0)
#endif
#endif

#define IN
#define OUT
#define OPTIONAL
#define CONST    const
#define STATIC   static
#define VOLATILE volatile

// AArch64 UEFI uses the standard procedure call standard; the host build calls
// the driver directly with the host's own convention.
#define EFIAPI

typedef __builtin_va_list VA_LIST;
#define VA_START(Marker, Parameter) __builtin_va_start(Marker, Parameter)
#define VA_ARG(Marker, TYPE)        __builtin_va_arg(Marker, TYPE)
#define VA_END(Marker)              __builtin_va_end(Marker)

#define ARRAY_SIZE(Array) (sizeof(Array) / sizeof((Array)[0]))
#define BIT0              0x00000001u
#define MAX_UINT8         ((UINT8)0xFF)
#define MAX_UINT16        ((UINT16)0xFFFF)
#define MAX_UINT32        ((UINT32)0xFFFFFFFF)
#define MAX_UINT64        ((UINT64)0xFFFFFFFFFFFFFFFFull)
#define MAX_UINTN         ((UINTN)0xFFFFFFFFFFFFFFFFull)

typedef UINTN RETURN_STATUS;

#define MAX_BIT                  0x8000000000000000ull
#define ENCODE_ERROR(StatusCode) ((RETURN_STATUS)(MAX_BIT | (StatusCode)))
#define RETURN_ERROR(StatusCode) (((INTN)(RETURN_STATUS)(StatusCode)) < 0)

#define RETURN_SUCCESS           ((RETURN_STATUS)0)
#define RETURN_INVALID_PARAMETER ENCODE_ERROR(2)
#define RETURN_UNSUPPORTED       ENCODE_ERROR(3)
#define RETURN_BUFFER_TOO_SMALL  ENCODE_ERROR(5)
#define RETURN_NOT_READY         ENCODE_ERROR(6)
#define RETURN_DEVICE_ERROR      ENCODE_ERROR(7)
#define RETURN_OUT_OF_RESOURCES  ENCODE_ERROR(9)
#define RETURN_NOT_FOUND         ENCODE_ERROR(14)
#define RETURN_TIMEOUT           ENCODE_ERROR(18)
#define RETURN_NOT_STARTED       ENCODE_ERROR(19)
#define RETURN_ALREADY_STARTED   ENCODE_ERROR(20)
#define RETURN_ABORTED           ENCODE_ERROR(21)
#define RETURN_NO_RESPONSE       ENCODE_ERROR(16)

#endif // BASE_H_
