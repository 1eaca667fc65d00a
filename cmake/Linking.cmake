# How kelpie is linked.
#
# A run of kelpie is over in well under a millisecond, and most of that time
# goes to starting the process. Linked against the shared C++ runtime, the
# dynamic loader first maps libstdc++, libgcc_s, libm and libc and applies
# their relocations: a run by user number then takes 82 system calls, 1.8
# million instructions and 3 MB of memory. Fully static, the same run takes
# 35 system calls, 61 thousand instructions and 0.7 MB, and is done in half
# the time. Linking only libstdc++ and libgcc statically (53 system calls,
# 170 thousand instructions) removes part of the loader's work, not all.
# (Figures from bench/run.sh on Linux with GCC 12.)
#
#   KELPIE_LINKING = auto            (default) "static" in every build but
#                                    Debug when the toolchain links a static
#                                    C++ program; else "static-runtime" where
#                                    that links; else "dynamic"
#                    static          everything linked in, no dynamic loader
#                    static-runtime  libstdc++ and libgcc linked in, libc shared
#                    dynamic         the toolchain's usual linking
#
# Packagers whose policy wants shared system libraries (so that an update of
# libc reaches every program) pass -DKELPIE_LINKING=dynamic: the program
# behaves the same, it only starts slower. kelpie needs nothing from libc
# that static linking breaks (no user or host name lookups, no locales, no
# dlopen).
#
# A static link also drops the sections of the C and C++ libraries that
# nothing calls (--gc-sections): the runtime's objects bring more than kelpie
# uses, and every page of the program that a run touches counts.
#
# Debug builds stay dynamic under "auto", for debuggers and tools. Builds with
# sanitizers are always dynamic: the sanitizer runtimes cannot be linked into
# a static program.
#
# kelpie_apply_linking(TARGET) gives another target the same linking as
# kelpie; the benchmark's floor program uses it to compare like with like.

set(KELPIE_LINKING "auto" CACHE STRING
    "How kelpie is linked: auto, static, static-runtime or dynamic")
set_property(CACHE KELPIE_LINKING
             PROPERTY STRINGS auto static static-runtime dynamic)

include(CheckCXXSourceCompiles)

# Whether a C++ program that uses the standard library links with `options`.
function(_kelpie_links_with options result)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${options})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <cstdio>
    #include <string>
    int main(int argc, char**) {
      std::string s = std::to_string(argc);
      std::puts(s.c_str());
      return 0;
    }]] ${result})
  set(${result} "${${result}}" PARENT_SCOPE)
endfunction()

set(_kelpie_sanitized OFF)
if(KELPIE_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize"
   OR CMAKE_EXE_LINKER_FLAGS MATCHES "-fsanitize")
  set(_kelpie_sanitized ON)
endif()

set(_kelpie_mode "${KELPIE_LINKING}")
set(_kelpie_why "")
if(NOT _kelpie_mode MATCHES "^(auto|static|static-runtime|dynamic)$")
  message(FATAL_ERROR "KELPIE_LINKING must be auto, static, static-runtime "
                      "or dynamic, not '${KELPIE_LINKING}'")
elseif(MSVC)
  set(_kelpie_mode dynamic)
  set(_kelpie_why " (MSVC: the generator chooses the runtime)")
elseif(_kelpie_sanitized)
  if(_kelpie_mode MATCHES "^static")
    message(WARNING "KELPIE_LINKING=${_kelpie_mode} does not mix with "
                    "sanitizers; kelpie is linked dynamically")
  endif()
  set(_kelpie_mode dynamic)
  set(_kelpie_why " (sanitizers)")
elseif(_kelpie_mode STREQUAL "auto")
  _kelpie_links_with("-static" KELPIE_LINKS_STATIC)
  if(KELPIE_LINKS_STATIC)
    set(_kelpie_mode static)
  elseif(NOT APPLE)
    _kelpie_links_with("-static-libstdc++;-static-libgcc"
                       KELPIE_LINKS_STATIC_RUNTIME)
    if(KELPIE_LINKS_STATIC_RUNTIME)
      set(_kelpie_mode static-runtime)
    endif()
  endif()
  if(_kelpie_mode STREQUAL "auto")
    set(_kelpie_mode dynamic)
  endif()
  if(NOT _kelpie_mode STREQUAL "dynamic")
    set(_kelpie_why " (dynamic in Debug builds)")
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      set(_kelpie_why " in other builds; this Debug build is dynamic")
    endif()
  endif()
endif()

set(_kelpie_link_options "")
if(_kelpie_mode STREQUAL "static")
  set(_kelpie_link_options -static -Wl,--gc-sections)
elseif(_kelpie_mode STREQUAL "static-runtime")
  set(_kelpie_link_options -static-libstdc++ -static-libgcc)
endif()
# "auto" leaves Debug builds dynamic (in multi-configuration generators too);
# a mode chosen by name holds in every build.
if(KELPIE_LINKING STREQUAL "auto" AND _kelpie_link_options)
  list(JOIN _kelpie_link_options "$<SEMICOLON>" _kelpie_joined)
  set(_kelpie_link_options "$<$<NOT:$<CONFIG:Debug>>:${_kelpie_joined}>")
endif()
message(STATUS "kelpie linking: ${_kelpie_mode}${_kelpie_why}")

function(kelpie_apply_linking target)
  if(_kelpie_link_options)
    target_link_options(${target} PRIVATE ${_kelpie_link_options})
  endif()
endfunction()

kelpie_apply_linking(kelpie)
