# Toolchain of the DOS build (KELPIE.EXE): Debian's clang for a real-mode
# 386, freestanding, linked by binutils' ld with the project's own linker
# script (src/runtime/dos.ld), which also writes the MZ header.
#
# -m16 makes 32-bit code that runs in real mode (each instruction carries
# the operand- and address-size prefixes), so every pointer is an offset in
# one 64 KiB segment. Only the header-only parts of Debian's 32-bit
# libstdc++ are usable; the rest, and whatever the compiler asks of libgcc,
# comes from the runtime in src/runtime, whose heap aligns every block to 8
# bytes (-fnew-alignment). Nothing links implicitly
# (-nostdlib), and an undefined symbol fails the link: Debian's 32-bit
# libgcc.a would link silently into the 16-bit image and break there.

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(KELPIE_TARGET_DOS ON)

find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET i386-linux-gnu)
# The compiler checks compile without linking: a program of this build
# links only with the runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-threadsafe-statics -fno-stack-protector -fno-asynchronous-unwind-tables \
-fnew-alignment=8 -ffunction-sections -fdata-sections \
-idirafter /usr/include/x86_64-linux-gnu")
# Size is what counts on DOS: the file and the memory it needs. CMake puts
# its own defaults (-Os, -O2) after a build type's _INIT flags, where they
# win, so the flags are set here whole.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Oz -g -DNDEBUG" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -fuse-ld=bfd -Wl,--gc-sections -Wl,--no-undefined \
-Wl,--build-id=none -Wl,--no-warn-rwx-segments")

find_program(KELPIE_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)
find_program(KELPIE_OBJDUMP NAMES objdump llvm-objdump REQUIRED)
