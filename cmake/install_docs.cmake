# SPDX-License-Identifier: MIT
#
# Run by `cmake --install` and by cpack (install(SCRIPT) in cmake/packaging.cmake): installs the
# documents that depend on where they are installed, or that are made from other files. It is
# run at install time because only then is the prefix known (--prefix, or /usr for the Debian
# package), and because the sources are read as they are now, not as they were at the last
# configure.
#
# Set before it runs: TORV_SOURCE_DIR, TORV_BINARY_DIR, TORV_GZIP (empty without gzip),
# TORV_MANDIR and TORV_DOCDIR (as GNUInstallDirs has them), TORV_INSTALLED_DOCS (the names of
# the documents under docs/ that are installed beside the README).

# Its own variables stay inside the block; only the list of installed files, which
# `cmake --install` writes out at the end, goes back out.
block(SCOPE_FOR VARIABLES PROPAGATE CMAKE_INSTALL_MANIFEST_FILES)

function(torv_full_install_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
torv_full_install_dir(torv_full_docdir "${TORV_DOCDIR}")
torv_full_install_dir(torv_full_mandir "${TORV_MANDIR}")

# The files are made in a directory of this run's own, so that an install and a cpack run
# from the same tree at once do not write over each other's copies.
string(RANDOM LENGTH 16 torv_run)
set(torv_stage "${TORV_BINARY_DIR}/CMakeFiles/torv-install-${torv_run}")
file(MAKE_DIRECTORY "${torv_stage}")

# Compresses FILE into FILE.gz as Debian ships manual pages and changelogs; -n leaves the name
# and time out of the header, so that the same text always gives the same bytes.
function(torv_gzip file)
  execute_process(
    COMMAND "${TORV_GZIP}" -9 -n -c "${file}"
    OUTPUT_FILE "${file}.gz"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

# The README, with its links into docs/ made to point at the installed documents beside it.
file(READ "${TORV_SOURCE_DIR}/README.md" text)
string(REPLACE "](docs/" "](" text "${text}")
foreach(doc IN LISTS TORV_INSTALLED_DOCS)
  string(REPLACE "`docs/${doc}`" "`${doc}`" text "${text}")
endforeach()
file(WRITE "${torv_stage}/README.md" "${text}")
file(INSTALL DESTINATION "${torv_full_docdir}" TYPE FILE FILES "${torv_stage}/README.md")

# The manual page names the documents by the Debian package's paths; an install elsewhere
# gets a page that names its own. A hyphen in a path must be \- in roff, and each slash is
# followed by \:, a place where the line may break, as in the page itself: a long prefix
# would otherwise leave a line that cannot be filled.
file(READ "${TORV_SOURCE_DIR}/docs/torv.1" page)
string(REPLACE "-" "\\-" roff_docdir "${torv_full_docdir}")
string(REPLACE "/" "/\\:" roff_docdir "${roff_docdir}")
string(REPLACE "/\\:usr/\\:share/\\:doc/\\:torv" "${roff_docdir}" page "${page}")
file(WRITE "${torv_stage}/torv.1" "${page}")
if(TORV_GZIP)
  torv_gzip("${torv_stage}/torv.1")
  file(INSTALL DESTINATION "${torv_full_mandir}/man1" TYPE FILE FILES "${torv_stage}/torv.1.gz")
else()
  file(INSTALL DESTINATION "${torv_full_mandir}/man1" TYPE FILE FILES "${torv_stage}/torv.1")
endif()

# The licence in Debian's machine-readable copyright format, made from LICENSE so that the two
# cannot differ: the copyright line goes into the Copyright field, the text after it into the
# License paragraph, indented by one blank, with " ." for an empty line.
file(STRINGS "${TORV_SOURCE_DIR}/LICENSE" licence_lines)
set(holder "")
set(body "")
foreach(line IN LISTS licence_lines)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
file(WRITE "${torv_stage}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: torv\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holder}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     "${body}")
file(INSTALL DESTINATION "${torv_full_docdir}" TYPE FILE FILES "${torv_stage}/copyright")

# The changelog, in Debian's format; a native package keeps it as changelog.gz.
file(COPY_FILE "${TORV_SOURCE_DIR}/cmake/debian/changelog" "${torv_stage}/changelog")
if(TORV_GZIP)
  torv_gzip("${torv_stage}/changelog")
  file(INSTALL DESTINATION "${torv_full_docdir}" TYPE FILE FILES "${torv_stage}/changelog.gz")
else()
  file(INSTALL DESTINATION "${torv_full_docdir}" TYPE FILE FILES "${torv_stage}/changelog")
endif()

file(REMOVE_RECURSE "${torv_stage}")

endblock()
