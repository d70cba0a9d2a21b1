# SPDX-License-Identifier: BSD-2-Clause-Patent
# Cross build of the shipped image: clang for AArch64 with the PE/COFF object
# format, linked by lld-link as a UEFI boot-service driver.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-unknown-windows)
set(CMAKE_CXX_COMPILER_TARGET aarch64-unknown-windows)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(EC_TARGET_UEFI ON)
