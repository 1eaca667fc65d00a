# How kelpie is linked: KELPIE_LINKING is "static" (the default) or
# "dynamic".
#
# Static, because most of a run's time goes to starting the process, and a
# static program has no dynamic loader to start; --gc-sections then leaves
# out the parts of the C and C++ libraries that nothing calls. The README's
# performance section has the figures. Dynamic for packagers whose policy
# wants shared system libraries, as the Debian package does (the "package"
# preset). Builds with sanitizers, whose runtimes cannot be linked into a
# static program, and hosts where a static C++ program does not link
# (macOS) are linked dynamically whatever the choice.
#
# kelpie_apply_linking(TARGET) gives another target kelpie's linking; the
# benchmark's floor program uses it to compare like with like.

set(KELPIE_LINKING static CACHE STRING
    "How kelpie is linked: static or dynamic")
set_property(CACHE KELPIE_LINKING PROPERTY STRINGS static dynamic)
if(NOT KELPIE_LINKING MATCHES "^(static|dynamic)$")
  message(WARNING "KELPIE_LINKING is static or dynamic, "
                  "not '${KELPIE_LINKING}': "
                  "this build folder now links statically")
  set_property(CACHE KELPIE_LINKING PROPERTY VALUE static)
endif()

set(_kelpie_link_options "")
set(_kelpie_linking dynamic)
if(KELPIE_LINKING STREQUAL "static" AND NOT MSVC AND NOT KELPIE_SANITIZE
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <string>
    int main(int argc, char**) {
      return static_cast<int>(std::to_string(argc).size());
    }
    ]] KELPIE_LINKS_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(KELPIE_LINKS_STATIC)
    set(_kelpie_link_options -static -Wl,--gc-sections)
    set(_kelpie_linking static)
  endif()
endif()
message(STATUS "kelpie linking: ${_kelpie_linking}")

function(kelpie_apply_linking target)
  target_link_options(${target} PRIVATE ${_kelpie_link_options})
endfunction()

kelpie_apply_linking(kelpie)
