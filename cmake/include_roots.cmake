# SPDX-License-Identifier: MIT
#
# The include roots: what a target can #include is what the targets it links export, so the
# layering (shell -> editor -> console, data; data and console apart) is kept by the build and
# not only by convention. The source root is never an include directory, as it would show every
# folder to everyone. Instead each folder whose headers others include gets a directory of its
# own in the build tree, ${TORV_INCLUDE_ROOTS}/<name>, holding a single symbolic link <name>
# to the folder: headers keep their usual spelling ("data/record_file.h"), and a header added
# to the folder is found without configuring again. A library exports its root, e.g.
#   target_include_directories(torv_data PUBLIC ${TORV_INCLUDE_ROOTS}/data)
# and tests/layering checks that each library sees the roots it links and no others.
set(TORV_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include_roots)

# <name> = <folder below the source root>: the program's libraries, the tools' headers, the
# tests' support library, and the tests' own tree for the suites that share the e2e harness.
set(torv_include_root_folders
  data=data
  console=console
  editor=editor
  text=text
  shell=shell
  tools=tools
  support=tests/support
  tests=tests
)
foreach(entry IN LISTS torv_include_root_folders)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  file(MAKE_DIRECTORY ${TORV_INCLUDE_ROOTS}/${name})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${TORV_INCLUDE_ROOTS}/${name}/${name}
       SYMBOLIC)
endforeach()
