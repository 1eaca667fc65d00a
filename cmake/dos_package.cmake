# Writes KELPIE.ZIP, the FreeDOS package of KELPIE.EXE, from a folder laid
# out as FreeDOS's package manager wants it (8.3 names, the version in the
# LSM file rather than in the package's name):
#
#   APPINFO/KELPIE.LSM   what the package is
#   BIN/KELPIE.EXE
#   DOC/KELPIE/KELPIE.TXT, LICENSE.TXT   the manual and the licence, CR LF
#
# The manual is the DOS manual of the sources, doc/KELPIE.TXT, as it stands.
#
#   cmake -DZIP=zip -DSOURCE=<source folder> -DEXE=KELPIE.EXE
#         -DVERSION=1.35 -DOUT=KELPIE.ZIP -P dos_package.cmake
#
# The package's date is that of the newest changelog entry, so that the
# same sources give the same LSM file.

get_filename_component(stage ${OUT} DIRECTORY)
set(stage ${stage}/zip)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/APPINFO ${stage}/BIN ${stage}/DOC/KELPIE)

file(COPY_FILE ${EXE} ${stage}/BIN/KELPIE.EXE)
file(COPY_FILE ${SOURCE}/doc/KELPIE.TXT ${stage}/DOC/KELPIE/KELPIE.TXT)
file(READ ${SOURCE}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${stage}/DOC/KELPIE/LICENSE.TXT "${licence}")

file(STRINGS ${SOURCE}/doc/changelog signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) " _ "${signature}")
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 101")  # 101 to 112: two digits after the 1
math(EXPR day "${day} + 100")
string(SUBSTRING ${month} 1 2 month)
string(SUBSTRING ${day} 1 2 day)
set(DATE ${year}-${month}-${day})

string(JOIN "\r\n" lsm
  "Begin3"
  "Title:          kelpie"
  "Version:        ${VERSION}"
  "Entered-date:   ${DATE}"
  "Description:    Show and change single fields of a user's record on an"
  "                OKAPI bulletin board, for the sysop, event batch files and"
  "                door programs."
  "Keywords:       bbs, user file, sysop, batch"
  "Author:         the kelpie developers"
  "Maintained-by:  the kelpie developers"
  "Platforms:      DOS 3.3 or later on a 386 or later, with or without a 387"
  "Copying-policy: MIT"
  "Summary:        Shows, sets, adds to and subtracts from fields of one user's"
  "                record in USERFILE.DAT; the errorlevel is the result code."
  "End"
  "")
file(WRITE ${stage}/APPINFO/KELPIE.LSM "${lsm}")

file(REMOVE ${OUT})
# -X: no extra file attributes; -D: no folder entries of their own.
execute_process(
  COMMAND ${ZIP} -q -X -D -r ${OUT} APPINFO BIN DOC
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip failed")
endif()
