# Fails when a source file includes a header of a layer above its own, or
# when Qt appears outside the desktop front end. Run by ctest (test
# layers.includes) as
#   cmake -DSOURCE_DIR=<root> -DLAYERS=<layer:seen,layers|...> -P tools/check_includes.cmake
# LAYERS comes from the layer libraries' link lines (orvine_layer in the root
# CMakeLists.txt), so the rule has one home: what a layer links is what it
# may include.
#   src/<layer>/    that layer and the ones it sees
#   tests/<layer>/  the same, plus tests/support and the folder's own headers
#   tests/support/  the lowest layer only: the helpers serve every layer
#   tests/support/<layer>/  helpers over that layer's records: what it sees
#   src/app, bench, fuzz, tests/app, tests/ui: the top, anything goes
# Qt headers belong in src/ui and tests/ui (and the desktop main) only.
cmake_minimum_required(VERSION 3.22)

string(REPLACE "|" ";" layer_entries "${LAYERS}")
set(layer_names "")
foreach(entry IN LISTS layer_entries)
  if(entry MATCHES "^([a-z_]+):(.*)$")
    list(APPEND layer_names ${CMAKE_MATCH_1})
    string(REPLACE "," ";" sees_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT layer_names)
  message(FATAL_ERROR "check_includes: no layers given")
endif()

# Every folder under src/ is a name an include can start with; one that is
# not a layer of this build (ui without the desktop) is still no layer's to
# include.
file(GLOB src_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(problems "")

# Checks every quoted include of the files in `folder` (and its subfolders
# unless `only_top` is ON) against `allowed`, the folders an include may
# start with, and Qt against `qt_ok`.
function(check_folder folder allowed qt_ok)
  if(ARGV3)
    file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  else()
    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/[^\"]*\"")
        set(top ${CMAKE_MATCH_1})
        if(top IN_LIST src_folders AND NOT top IN_LIST allowed)
          string(STRIP "${line}" line)
          string(REPLACE ";" ", " seen "${allowed}")
          string(APPEND problems "  ${shown}: ${line} (${folder} sees ${seen})\n")
        endif()
      elseif(NOT qt_ok AND line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]+)[/>]")
        string(STRIP "${line}" line)
        string(APPEND problems "  ${shown}: ${line} (Qt only in the desktop front end)\n")
      endif()
    endforeach()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layer_names)
  set(qt_ok OFF)
  if(layer STREQUAL "ui")
    set(qt_ok ON)
  endif()
  check_folder(src/${layer} "${sees_${layer}}" ${qt_ok})
  foreach(tests IN ITEMS tests/${layer} tests/support/${layer})
    if(IS_DIRECTORY ${SOURCE_DIR}/${tests})
      check_folder(${tests} "${sees_${layer}};support" ${qt_ok})
    endif()
  endforeach()
endforeach()
list(GET layer_names 0 lowest)
check_folder(tests/support "${lowest};support" OFF ON)

if(problems)
  message(FATAL_ERROR "Includes that run against the layers:\n${problems}")
endif()
message(STATUS "check_includes: every include runs downward")
