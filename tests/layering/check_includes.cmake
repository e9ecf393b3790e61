# SPDX-License-Identifier: MIT
#
# One layering test (tests/layering/CMakeLists.txt), run as cmake -P with:
#   COMPILER, STANDARD  the build's C++ compiler and its C++20 switch;
#   INCLUDES            the target's include directories, separated by "|";
#   ROOTS               TORV_INCLUDE_ROOTS, where <root>/ holds the link to a root's folder
#                       at the path an #include spells (console/, data/platform/);
#   SEES                the roots whose every header the target must find;
#   BLIND_TO            the roots of which it must find no header;
#   WORK                a directory of the test's own for the probe files.
# A header of a blind-to root must fail as a header that is not found, not for any other
# reason, so that a probe broken by something else cannot pass for the layering.
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags ${STANDARD})
foreach(dir IN LISTS includes)
  list(APPEND flags "-I${dir}")
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# The headers of ROOT, spelt as a target includes them ("data/platform/record_file.h"), in order.
function(headers_of root out)
  file(GLOB found RELATIVE "${ROOTS}/${root}" "${ROOTS}/${root}/*/*.h"
       "${ROOTS}/${root}/*/*/*.h")
  if(NOT found)
    message(FATAL_ERROR "no headers in ${ROOTS}/${root}/")
  endif()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Preprocesses a probe file holding TEXT; sets status and output in the caller.
function(preprocess name text)
  file(WRITE "${WORK}/${name}.cpp" "${text}")
  execute_process(COMMAND "${COMPILER}" ${flags} -E -o /dev/null "${WORK}/${name}.cpp"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(status "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(root IN LISTS SEES)
  headers_of(${root} headers)
  set(text "")
  foreach(header IN LISTS headers)
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  preprocess(sees_${root} "${text}")
  list(LENGTH headers count)
  if(status EQUAL 0)
    message(STATUS "finds all ${count} headers of ${root}/")
  else()
    message(SEND_ERROR "does not find every header of ${root}/ and what they include:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

foreach(root IN LISTS BLIND_TO)
  headers_of(${root} headers)
  list(GET headers 0 header)
  preprocess(blind_to_${root} "#include \"${header}\"\n")
  string(FIND "${output}" "${header}" named)
  if(status EQUAL 0)
    message(SEND_ERROR "finds \"${header}\", a header of ${root}/, which it must not know")
    math(EXPR failures "${failures} + 1")
  elseif(named EQUAL -1)
    message(SEND_ERROR "the probe of \"${header}\" failed without naming it:\n${output}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "does not find \"${header}\" of ${root}/")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the layering's checks failed")
endif()
