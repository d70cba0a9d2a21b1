# The AArch64 UEFI image: freestanding objects, no standard library, linked
# with lld-link as a boot-service driver. Base relocations stay in the image
# (firmware loads it at any address), sections are 4 KiB aligned so that
# firmware can protect them, and a linker map is written beside the image.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

file(GLOB EC_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Platform/Aarch64/*.cpp)

add_library(EcPlatformDxeObjects OBJECT ${EC_DRIVER_SOURCES} ${EC_GUID_SOURCES} ${EC_TARGET_SOURCES})
target_include_directories(EcPlatformDxeObjects PRIVATE ${EC_DRIVER_INCLUDES})
target_compile_definitions(EcPlatformDxeObjects PRIVATE ${EC_DRIVER_DEFINITIONS})
target_compile_options(EcPlatformDxeObjects PRIVATE ${EC_DRIVER_AUTOGEN})
# Size-optimised, with link-time optimisation across the whole image (the
# patchable settings are volatile, so that it cannot fold them); general
# registers only (firmware does not save the FP/SIMD state); strict alignment
# (device memory may be mapped before the MMU is set up); no unwind tables,
# stack protector or C library.
target_compile_options(EcPlatformDxeObjects PRIVATE
  --target=aarch64-unknown-windows -ffreestanding -nostdinc
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-stack-protector -fshort-wchar -mgeneral-regs-only -mno-unaligned-access
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections -Oz -flto
  -Wall -Wextra -Werror)

# /driver: a kernel-mode style image, the kind lld-link expects /align with.
# No /dll: firmware loads the image by its entry, not as a library, and the
# link then writes no import library either. /Brepro: the same sources give
# the same image, byte for byte.
find_program(EC_LLD_LINK NAMES lld-link lld-link-16 lld-link-15 lld-link-14 REQUIRED)
set(EC_IMAGE ${CMAKE_BINARY_DIR}/EcPlatformDxe.efi)
set(EC_IMAGE_MAP ${CMAKE_BINARY_DIR}/EcPlatformDxe.map)
add_custom_command(
  OUTPUT ${EC_IMAGE} ${EC_IMAGE_MAP}
  COMMAND ${EC_LLD_LINK} /nologo /nodefaultlib /driver /timestamp:0
          /subsystem:efi_boot_service_driver /entry:_ModuleEntryPoint
          /align:4096 /filealign:512 /machine:arm64 /opt:ref /opt:icf
          /map:${EC_IMAGE_MAP}
          /out:${EC_IMAGE} $<TARGET_OBJECTS:EcPlatformDxeObjects>
  DEPENDS EcPlatformDxeObjects $<TARGET_OBJECTS:EcPlatformDxeObjects>
  COMMAND_EXPAND_LISTS
  COMMENT "Linking EcPlatformDxe.efi")
add_custom_target(EcPlatformDxeImage ALL DEPENDS ${EC_IMAGE})
