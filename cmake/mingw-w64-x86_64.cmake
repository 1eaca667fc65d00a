# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# threads variant, which GoogleTest needs), every program linked statically
# so that none needs a runtime DLL beside it. Programs built here run on this
# machine through Wine, which is how CTest starts the tests:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(KELPIE_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KELPIE_WINE)
  # Started through wine_start.sh, which tries a start again that Wine
  # itself failed to set up.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine_start.sh ${KELPIE_WINE})
endif()

# Libraries and packages come from the MinGW tree and from the prefixes given
# in CMAKE_PREFIX_PATH (the GoogleTest built for Windows), never from the
# Linux system; programs such as gzip still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
