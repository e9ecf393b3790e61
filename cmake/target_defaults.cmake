# SPDX-License-Identifier: MIT
#
# The compiler warnings and the hardening of torv's own targets. They are set target by
# target, never globally, so that nothing built from outside the project gets them, and
# torv_apply_target_defaults gives them to every target of the tree at once, so that a new
# target cannot be missed.

# Off by default, so that a newer compiler's new warning does not break a user's or a
# distribution's build; the test command turns it on.
option(TORV_WERROR "Treat compiler warnings as errors" OFF)

# The hardening that Debian builds its packages with (dpkg-buildflags), so that the program
# that cpack packs from an ordinary optimised build has it as well; Debian's compilers make
# position-independent executables without being asked. The sanitizer and fuzzing builds
# bring their own instrumentation and go without it.
if(TORV_SANITIZE OR TORV_FUZZ)
  set(torv_hardening_default OFF)
else()
  set(torv_hardening_default ON)
endif()
option(TORV_HARDENING "Build with stack protection, fortified functions and full RELRO"
       ${torv_hardening_default})

# Flags that already name a level of _FORTIFY_SOURCE (Debian's CPPFLAGS do) are left to choose
# it: a second, different definition would be a redefinition warning.
string(TOUPPER "${CMAKE_BUILD_TYPE}" torv_build_type)
set(torv_add_fortify OFF)
if(TORV_HARDENING AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${torv_build_type}}" MATCHES
                      "_FORTIFY_SOURCE")
  set(torv_add_fortify ON)
endif()

# Whether the program gets every hardening flag that lintian looks for: the package test lets
# a build without them (a sanitizer build, a Debug build, whose code is not fortified) off
# lintian's hardening tags.
set(TORV_FULLY_HARDENED OFF)
if(TORV_HARDENING AND (NOT torv_add_fortify OR torv_build_type MATCHES
                                                "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$"))
  set(TORV_FULLY_HARDENED ON)
endif()

function(torv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # GCC 12 reports false -Wrestrict overlaps inside std::string assignments at -O2
  # (GCC bug 105329); the warning is kept on every other compiler.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${TORV_WERROR})

  if(TORV_HARDENING)
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
    if(torv_add_fortify)
      # glibc fortifies only optimised code, and warns about the macro without optimisation.
      target_compile_definitions(
        ${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endif()
endfunction()

# Gives torv_target_defaults to every target in DIR and below that compiles code.
function(torv_apply_target_defaults dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      torv_target_defaults(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    torv_apply_target_defaults(${subdir})
  endforeach()
endfunction()
