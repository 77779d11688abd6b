# Linux on 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu).
# Tests run under qemu-user, which finds the target's libraries in the
# cross compiler's sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TONECAST_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(TONECAST_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TONECAST_QEMU} -L /usr/aarch64-linux-gnu)
endif()
