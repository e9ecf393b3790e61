# SPDX-License-Identifier: MIT
#
# The include roots: what a target can #include is what the targets it links export, so the
# layering (shell -> editor -> console, data; data and console apart; in data, the board's
# safety -> the board's files -> the platform) is kept by the build and not only by convention.
# The source root is never an include directory, as it would show every folder to everyone.
# Instead each folder whose headers others include gets a directory of its own in the build
# tree, ${TORV_INCLUDE_ROOTS}/<name>, holding a single symbolic link to the folder at the path
# an #include spells: headers keep their usual spelling ("data/platform/record_file.h"), and a
# header added to the folder is found without configuring again. A library exports its root,
# e.g.
#   target_include_directories(torv_platform PUBLIC ${TORV_INCLUDE_ROOTS}/platform)
# and tests/layering checks that each library sees the roots it links and no others.
set(TORV_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include_roots)

# <name> = <folder below the source root>[ = <its spelling in an #include>, when not the
# folder's path]: the program's libraries (the data layer's three rooms apart, so that the
# platform does not see the board's files and neither sees the board's safety), the tools'
# headers, the tests' support library, and the tests' own tree for the suites that share the
# e2e harness.
set(torv_include_root_folders
  platform=data/platform
  board=data/board
  safety=data/safety
  console=console
  editor=editor
  text=text
  shell=shell
  tools=tools
  support=tests/support=support
  tests=tests
)
foreach(entry IN LISTS torv_include_root_folders)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  set(spelling ${folder})
  list(LENGTH entry parts)
  if(parts GREATER 2)
    list(GET entry 2 spelling)
  endif()
  get_filename_component(parent ${TORV_INCLUDE_ROOTS}/${name}/${spelling} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${TORV_INCLUDE_ROOTS}/${name}/${spelling}
       SYMBOLIC)
endforeach()
