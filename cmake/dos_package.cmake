# Writes KELPIE.ZIP, the FreeDOS package of KELPIE.EXE, from a folder laid
# out as FreeDOS's package manager wants it (8.3 names, the version in the
# LSM file rather than in the package's name):
#
#   APPINFO/KELPIE.LSM   what the package is
#   BIN/KELPIE.EXE
#   DOC/KELPIE/KELPIE.TXT, LICENSE.TXT   the manual and the licence, CR LF
#   SOURCE/KELPIE/SOURCES.ZIP   the source tree that built it
#
# The manual is the DOS manual of the sources, doc/KELPIE.TXT, as it stands.
# SOURCES.ZIP holds the files that git tracks in the source folder, as they
# stand in it, under their paths there (the long names and LF line ends of
# the sources stay inside it; the package's own entries are 8.3 names and
# its texts CR LF).
#
#   cmake -DZIP=zip -DGIT=git -DSOURCE=<source folder> -DEXE=KELPIE.EXE
#         -DVERSION=1.35 -DOUT=KELPIE.ZIP -P dos_package.cmake
#
# So that the same commit gives the same package, every entry of both zips
# is dated, and the LSM's Entered-date is, by $SOURCE_DATE_EPOCH when it is
# set, else by the last commit's date; the entries are stored in the order
# of their names, without extra attributes or folder entries.

get_filename_component(stage ${OUT} DIRECTORY)
set(stage ${stage}/zip)
set(tree ${stage}/tree)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/APPINFO ${stage}/BIN ${stage}/DOC/KELPIE
     ${stage}/SOURCE/KELPIE ${tree})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed: ${error}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The date of the package.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  run(${GIT} -C ${SOURCE} log -1 --format=%ct)
  string(STRIP "${output}" epoch)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "not a date in seconds: ${epoch}")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})  # which string(TIMESTAMP) then gives
string(TIMESTAMP DATE "%Y-%m-%d" UTC)
# zip stores each file's time as DOS does, in local time: here UTC.
set(ENV{TZ} UTC)

# Dates the files (paths relative to `dir`) and writes them, in the order
# of their names, to the zip file `zip`.
function(zip_files dir zip)
  set(files ${ARGN})
  list(SORT files)
  set(list ${stage}/names.txt)
  string(JOIN "\n" names ${files})
  file(WRITE ${list} "${names}\n")
  run(touch -h -d @${epoch} ${files} WORKING_DIRECTORY ${dir})
  file(REMOVE ${zip})
  # -X: no extra file attributes; -D: no folder entries of their own; -@:
  # the names from standard input.
  execute_process(COMMAND ${ZIP} -q -X -D ${zip} -@
                  WORKING_DIRECTORY ${dir} INPUT_FILE ${list}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zip failed for ${zip}")
  endif()
endfunction()

# The sources, with the modes that git gives them.
run(${GIT} -C ${SOURCE} ls-files -s)
string(REPLACE "\n" ";" entries "${output}")
set(sources "")
set(plain "")
set(executable "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([0-7]+) [0-9a-f]+ [0-9]+\t(.+)$")
    continue()
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  if(NOT EXISTS ${SOURCE}/${path} OR IS_DIRECTORY ${SOURCE}/${path})
    continue()  # deleted, or a submodule
  endif()
  get_filename_component(folder ${tree}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${SOURCE}/${path} ${tree}/${path})
  list(APPEND sources ${path})
  if(mode STREQUAL "100755")
    list(APPEND executable ${path})
  else()
    list(APPEND plain ${path})
  endif()
endforeach()
if(NOT sources)
  message(FATAL_ERROR "git tracks no file in ${SOURCE}")
endif()
if(plain)
  run(chmod 644 ${plain} WORKING_DIRECTORY ${tree})
endif()
if(executable)
  run(chmod 755 ${executable} WORKING_DIRECTORY ${tree})
endif()
zip_files(${tree} ${stage}/SOURCE/KELPIE/SOURCES.ZIP ${sources})
file(REMOVE_RECURSE ${tree})

file(COPY_FILE ${EXE} ${stage}/BIN/KELPIE.EXE)
file(COPY_FILE ${SOURCE}/doc/KELPIE.TXT ${stage}/DOC/KELPIE/KELPIE.TXT)
file(READ ${SOURCE}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${stage}/DOC/KELPIE/LICENSE.TXT "${licence}")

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

set(package APPINFO/KELPIE.LSM BIN/KELPIE.EXE DOC/KELPIE/KELPIE.TXT
    DOC/KELPIE/LICENSE.TXT SOURCE/KELPIE/SOURCES.ZIP)
run(chmod 644 ${package} WORKING_DIRECTORY ${stage})
zip_files(${stage} ${OUT} ${package})
