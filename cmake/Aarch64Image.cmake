# The AArch64 UEFI image: freestanding objects, no standard library, linked
# with lld-link. Base relocations stay in the image (firmware loads it at any
# address), and sections are 4 KiB aligned so that firmware can protect them.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

file(GLOB EC_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Platform/Aarch64/*.cpp)

add_library(EcPlatformDxeObjects OBJECT ${EC_DRIVER_SOURCES} ${EC_TARGET_SOURCES})
target_include_directories(EcPlatformDxeObjects PRIVATE ${EC_DRIVER_INCLUDES})
target_compile_definitions(EcPlatformDxeObjects PRIVATE ${EC_DRIVER_DEFINITIONS})
target_compile_options(EcPlatformDxeObjects PRIVATE
  --target=aarch64-unknown-windows -ffreestanding -nostdinc -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-stack-protector -fshort-wchar -mgeneral-regs-only
  "SHELL:-Xclang -target-feature -Xclang +strict-align"
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections -Oz
  -Wall -Wextra -Werror)

set(EC_IMAGE ${CMAKE_BINARY_DIR}/EcPlatformDxe.efi)
add_custom_command(
  OUTPUT ${EC_IMAGE}
  COMMAND lld-link /nologo /nodefaultlib /dll
          /subsystem:efi_boot_service_driver /entry:_ModuleEntryPoint
          /align:4096 /filealign:512 /machine:arm64 /opt:ref /opt:icf
          /map:${CMAKE_BINARY_DIR}/EcPlatformDxe.map
          /out:${EC_IMAGE} $<TARGET_OBJECTS:EcPlatformDxeObjects>
  DEPENDS EcPlatformDxeObjects $<TARGET_OBJECTS:EcPlatformDxeObjects>
  COMMAND_EXPAND_LISTS
  COMMENT "Linking EcPlatformDxe.efi")
add_custom_target(EcPlatformDxeImage ALL DEPENDS ${EC_IMAGE})
