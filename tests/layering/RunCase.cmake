# One case of the layering test: copies a fixture tree, changes its table, then runs the include
# check (MODE=check) or configures the tree (MODE=configure). With EXPECT (a regular expression)
# the run must fail with output that matches it; without, it must succeed.
#   cmake -DTREE=<fixture> -DWORK=<scratch dir> -DMODE=check|configure [-DADD=<table line>]
#         [-DDROP=<regex of table lines to drop>] [-DEXPECT=<regex>] -P RunCase.cmake
cmake_minimum_required(VERSION 3.25)
set(here ${CMAKE_CURRENT_LIST_DIR})
file(REMOVE_RECURSE ${WORK})
file(COPY ${TREE}/ DESTINATION ${WORK}/tree)
set(table ${WORK}/tree/cmake/layers.txt)
file(STRINGS ${table} lines)
set(text "")
foreach(line IN LISTS lines)
  if(DROP AND line MATCHES "${DROP}")
    continue()
  endif()
  string(APPEND text "${line}\n")
endforeach()
if(ADD)
  string(APPEND text "${ADD}\n")
endif()
file(WRITE ${table} "${text}")

if(MODE STREQUAL "check")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/tree -P ${here}/CheckIncludes.cmake
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
elseif(MODE STREQUAL "configure")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${WORK}/tree -B ${WORK}/build
            -DPARTYRUN_LAYERS_MODULE=${here}/../../cmake/Layers.cmake
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
else()
  message(FATAL_ERROR "MODE is check or configure, not \"${MODE}\"")
endif()

if(EXPECT)
  if(code EQUAL 0)
    message(FATAL_ERROR "expected a failure matching \"${EXPECT}\", but it passed:\n${out}")
  endif()
  string(REGEX REPLACE "\n *" " " flat "${out}")
  if(NOT flat MATCHES "${EXPECT}")
    message(FATAL_ERROR "failed, but without \"${EXPECT}\":\n${out}")
  endif()
elseif(NOT code EQUAL 0)
  message(FATAL_ERROR "expected it to pass:\n${out}")
endif()
message("${out}")
