# SPDX-License-Identifier: BSD-2-Clause-Patent
# The AArch64 UEFI images: freestanding objects, no standard library, linked
# with lld-link. Base relocations stay in the image (firmware loads it at any
# address), sections are 4 KiB aligned in memory so that firmware can protect
# them, and a linker map is written beside the image. In the file, sections
# are 32-byte aligned, as EDK II's own image tool writes AArch64 images: the
# firmware's loader copies each section to its place and needs no more, and
# the zeros of the uninitialised data at the end of .data are not stored.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

file(GLOB EC_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Platform/Aarch64/*.cpp)

# Size-optimised, with link-time optimisation across the whole image (the
# patchable settings are volatile, so that it cannot fold them); general
# registers only (firmware does not save the FP/SIMD state); strict alignment
# (device memory may be mapped before the MMU is set up); no unwind tables,
# stack protector or C library.
# C sources (EcTool) take the same options but those of C++ and the module's
# AutoGen.h, which is the driver's.
set(EC_IMAGE_COMPILE_OPTIONS
  --target=aarch64-unknown-windows -ffreestanding -nostdinc
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics ${EC_DRIVER_AUTOGEN}>
  $<$<COMPILE_LANGUAGE:C>:-std=c11 -pedantic-errors>
  -fno-stack-protector -fshort-wchar -mgeneral-regs-only -mno-unaligned-access
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections -Oz -flto
  -Wall -Wextra -Werror)

find_program(EC_LLD_LINK NAMES lld-link lld-link-16 lld-link-15 lld-link-14 REQUIRED)

# NAME.efi and NAME.map from SOURCES, as a UEFI image of SUBSYSTEM.
# /driver: a kernel-mode style image, the kind lld-link expects /align with.
# No /dll: firmware loads the image by its entry, not as a library, and the
# link then writes no import library either. /Brepro: the same sources give
# the same image, byte for byte.
function(ec_add_uefi_image name subsystem)
  add_library(${name}Objects OBJECT ${ARGN})
  target_include_directories(${name}Objects PRIVATE ${EC_DRIVER_INCLUDES})
  target_compile_definitions(${name}Objects PRIVATE ${EC_DRIVER_DEFINITIONS})
  target_compile_options(${name}Objects PRIVATE ${EC_IMAGE_COMPILE_OPTIONS})
  set(image ${CMAKE_BINARY_DIR}/${name}.efi)
  set(map ${CMAKE_BINARY_DIR}/${name}.map)
  add_custom_command(
    OUTPUT ${image} ${map}
    COMMAND ${EC_LLD_LINK} /nologo /nodefaultlib /driver /timestamp:0
            /subsystem:${subsystem} /entry:_ModuleEntryPoint
            /align:4096 /filealign:32 /machine:arm64 /opt:ref /opt:icf
            /map:${map} /out:${image} $<TARGET_OBJECTS:${name}Objects>
    DEPENDS ${name}Objects $<TARGET_OBJECTS:${name}Objects>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${name}.efi")
  add_custom_target(${name}Image ALL DEPENDS ${image})
endfunction()

ec_add_uefi_image(EcPlatformDxe efi_boot_service_driver ${EC_DRIVER_SOURCES} ${EC_GUID_SOURCES}
                  ${EC_TARGET_SOURCES})
ec_driver_depex(EcPlatformDxe)

# EcTool, the EC tool for the UEFI Shell, beside the driver: the virtual board
# runs it under emulation with the emulated driver.
ec_add_uefi_image(EcTool efi_application ${EC_TOOL_SOURCES})

# The application that plays the platform around the driver in real firmware
# (QEMU's virt board): built with the same board profile as the driver, from
# its own sources and the library instances it shares with the driver.
option(EC_FIRMWARE_TEST "Build the firmware test application EcFirmwareTest.efi" OFF)
if(EC_FIRMWARE_TEST)
  file(GLOB EC_FIRMWARE_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/Applications/EcFirmwareTest/*.cpp
    ${CMAKE_SOURCE_DIR}/Library/PL011SerialPortLib/*.cpp
    ${CMAKE_SOURCE_DIR}/UefiBase/Library/BaseLib/*.cpp
    ${CMAKE_SOURCE_DIR}/UefiBase/Library/BaseMemoryLib/*.cpp
    ${CMAKE_SOURCE_DIR}/UefiBase/Library/BasePrintLib/*.cpp
    ${CMAKE_SOURCE_DIR}/UefiBase/Library/UefiBootServicesTableLib/*.cpp)
  ec_add_uefi_image(EcFirmwareTest efi_application ${EC_FIRMWARE_TEST_SOURCES} ${EC_PCD_SOURCES}
                    ${EC_GUID_SOURCES} ${EC_TARGET_SOURCES})
endif()
