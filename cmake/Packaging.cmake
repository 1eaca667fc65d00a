# Installation, the manual page and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]   puts bin/kelpie,
#                                          share/man/man1/kelpie.1[.gz] and
#                                          share/doc/kelpie/ (the licence
#                                          and the changelog)
#   cpack -G DEB  (in BUILD)               makes kelpie_VERSION_ARCH.deb
#   cpack -G ZIP  (in a Windows build)     makes kelpie-VERSION-win64.zip
#                                          with kelpie.exe, the manual as
#                                          plain text and the licence
#
# The manual page is written by hand in doc/kelpie.1; its field table is
# checked against the program's by doc/man_page_test.cc.

include(GNUInstallDirs)

if(WIN32)
  # One folder to unpack anywhere: the program, its manual and its licence,
  # as text files with the line ends Windows editors expect.
  install(TARGETS kelpie RUNTIME DESTINATION .)
  find_program(KELPIE_GROFF groff)
  if(NOT KELPIE_GROFF)
    message(FATAL_ERROR "groff is needed to write the manual as text")
  endif()
  set(KELPIE_MAN_TEXT ${CMAKE_BINARY_DIR}/doc/kelpie.txt)
  add_custom_command(
    OUTPUT ${KELPIE_MAN_TEXT}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${KELPIE_GROFF}
            -DPAGE=${PROJECT_SOURCE_DIR}/doc/kelpie.1 -DOUT=${KELPIE_MAN_TEXT}
            -P ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/kelpie.1
            ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
    COMMENT "Writing the manual as text"
    VERBATIM)
  add_custom_target(man_text ALL DEPENDS ${KELPIE_MAN_TEXT})
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${KELPIE_MAN_TEXT} ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)

  set(CPACK_PACKAGE_NAME kelpie)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

install(TARGETS kelpie RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed gzip-compressed where gzip is at hand, as
# Debian wants them (-n leaves out the name and time, so the bytes are the
# same on every build); man reads either form.
set(KELPIE_MAN_SOURCE ${PROJECT_SOURCE_DIR}/doc/kelpie.1)
find_program(KELPIE_GZIP gzip)
if(KELPIE_GZIP)
  set(KELPIE_MAN_PAGE ${CMAKE_BINARY_DIR}/doc/kelpie.1.gz)
  add_custom_command(
    OUTPUT ${KELPIE_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${KELPIE_MAN_SOURCE}
            ${CMAKE_BINARY_DIR}/doc/kelpie.1
    COMMAND ${KELPIE_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/kelpie.1
    DEPENDS ${KELPIE_MAN_SOURCE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${KELPIE_MAN_PAGE})
else()
  set(KELPIE_MAN_PAGE ${KELPIE_MAN_SOURCE})
endif()
install(FILES ${KELPIE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian asks of every package: the licence in the machine-readable
# copyright format, and the changelog, compressed.
set(KELPIE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelpie)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${KELPIE_DOC_DIR})
if(KELPIE_GZIP)
  set(KELPIE_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(
    OUTPUT ${KELPIE_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/changelog
            ${CMAKE_BINARY_DIR}/doc/changelog
    COMMAND ${KELPIE_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${KELPIE_CHANGELOG})
  install(FILES ${KELPIE_CHANGELOG} DESTINATION ${KELPIE_DOC_DIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/doc/changelog DESTINATION ${KELPIE_DOC_DIR})
endif()

# The page must describe the program that is built.
if(KELPIE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(kelpie_man_page_test doc/man_page_test.cc)
  target_link_libraries(kelpie_man_page_test PRIVATE kelpie_lib GTest::gtest_main)
  target_compile_definitions(kelpie_man_page_test
    PRIVATE KELPIE_MAN_PAGE="${KELPIE_MAN_SOURCE}"
            KELPIE_DOS_MANUAL="${PROJECT_SOURCE_DIR}/doc/KELPIE.TXT")
  gtest_discover_tests(kelpie_man_page_test DISCOVERY_TIMEOUT 60)
endif()

# The Debian package.
set(KELPIE_PACKAGE_MAINTAINER "kelpie developers <kelpie@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kelpie)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kelpie developers")
set(CPACK_PACKAGE_CONTACT ${KELPIE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "show and change fields of a user record on an OKAPI board")
# The long description, one paragraph; each line becomes a line of the
# Description field.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kelpie reads and overwrites single fields of one user's record in the"
  "user file (USERFILE.DAT) of an OKAPI bulletin-board system, so that the"
  "operator, a batch job or another program can look at a user's settings"
  "and counters or adjust them without going through the board. Users are"
  "named by number or by name; fields are shown, set, added to or subtracted"
  "from by number, and every command writes one result line whose result"
  "code is also the exit status. Only the bytes of the named field are ever"
  "written.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME kelpie)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELPIE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) works out the Depends field from the
# libraries the program is linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
