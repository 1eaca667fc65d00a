# Checks that every path the README and the maintainer's notes in doc/ name
# is there, so that the map of the tree cannot drift from it:
#   - a path that starts with a top-level folder of the repository
#     (`src/board/user_set.h`, `tests/freedos/`), from the top of the
#     repository, in any of the documents; `*` and a placeholder such as
#     `<platform>` stand for any text, and a path without its extension
#     (`tests/board_bytes`) names a file that has one;
#   - a file name in backticks (`flags_test.cc`, `host_<platform>.cc`): some
#     file of the repository's folders has that name;
#   - a link (`[notes](doc/TESTS.md#by-subject)`), from the document's own
#     folder: its file is there, and its heading too.
# Run by CTest as
#   cmake -DROOT=<source folder> [-DDOCS=<documents>] -P doc_paths.cmake
# where DOCS defaults to README.md and doc/*.md.

cmake_minimum_required(VERSION 3.21)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(folders src tests doc bench asm cmake scripts fuzz tools .ci)
if(NOT DEFINED DOCS)
  file(GLOB DOCS "${ROOT}/doc/*.md")
  list(PREPEND DOCS "${ROOT}/README.md")
endif()

# Every file name at the top and under the repository's folders (no build
# folder lies there).
file(GLOB names RELATIVE "${ROOT}" "${ROOT}/*")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    list(APPEND names "${name}")
  endforeach()
endforeach()

# Whether a path (from `base`) names something: as it stands, as a glob,
# or as a stem with an extension.
function(names_something base path out)
  string(REGEX REPLACE "<[^>]*>" "*" path "${path}")
  string(REGEX REPLACE "/$" "" path "${path}")
  if(path MATCHES "[*]")
    file(GLOB found "${base}/${path}")
  elseif(EXISTS "${base}/${path}")
    set(found yes)
  else()
    file(GLOB found "${base}/${path}.*")
  endif()
  if(found)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# GitHub's anchors of a Markdown file's headings.
function(anchors_of file out)
  file(STRINGS "${file}" headings REGEX "^#+ ")
  set(anchors "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^#+ " "" anchor "${heading}")
    string(TOLOWER "${anchor}" anchor)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
    string(REPLACE " " "-" anchor "${anchor}")
    list(APPEND anchors "${anchor}")
  endforeach()
  set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

set(missing "")
foreach(doc IN LISTS DOCS)
  file(READ "${doc}" text)
  # Brackets would split CMake's lists: links are read with braces instead.
  string(REPLACE "[" "{" text "${text}")
  string(REPLACE "]" "}" text "${text}")
  file(RELATIVE_PATH shown "${ROOT}" "${doc}")
  get_filename_component(here "${doc}" DIRECTORY)

  # Repository paths, after a blank, a quote, a bracket or a table's bar.
  list(JOIN folders "|" any_folder)
  string(REPLACE "." "[.]" any_folder "${any_folder}")
  string(REGEX MATCHALL "(^|[ \n`(\"'{|])(${any_folder})/[A-Za-z0-9_.*<>/+-]*"
         paths "${text}")
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^[^A-Za-z.]" "" path "${path}")
    string(REGEX REPLACE "[.]+$" "" path "${path}")
    names_something("${ROOT}" "${path}" found)
    if(NOT found)
      list(APPEND missing "${shown}: ${path}")
    endif()
  endforeach()

  # File names in backticks.
  string(REGEX MATCHALL
         "`[A-Za-z0-9_<>*-]+[.](cc|h|cmake|sh|asm|inc|py|ld|md|json)`"
         files "${text}")
  foreach(file IN LISTS files)
    string(REPLACE "`" "" file "${file}")
    string(REGEX REPLACE "<[^>]*>" "*" pattern "${file}")
    string(REPLACE "." "[.]" pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    set(found "${names}")
    list(FILTER found INCLUDE REGEX "^${pattern}$")
    if(NOT found)
      list(APPEND missing "${shown}: ${file}")
    endif()
  endforeach()

  # Links to files of the repository, and to their headings.
  string(REGEX MATCHALL "}\\([^)# ]*(#[^) ]*)?\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^}\\(|\\)$" "" link "${link}")
    if(link MATCHES "^[a-z]+:")
      continue()  # a web address
    endif()
    string(REGEX REPLACE "#.*$" "" target "${link}")
    if(target STREQUAL "")
      set(target_file "${doc}")
    else()
      set(target_file "${here}/${target}")
      if(NOT EXISTS "${target_file}")
        list(APPEND missing "${shown}: ${link}")
        continue()
      endif()
    endif()
    if(link MATCHES "#(.*)$")
      set(anchor "${CMAKE_MATCH_1}")
      anchors_of("${target_file}" anchors)
      if(NOT anchor IN_LIST anchors)
        list(APPEND missing "${shown}: ${link}")
      endif()
    endif()
  endforeach()
endforeach()

if(missing)
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "paths that name nothing in the repository:\n  ${lines}")
endif()
