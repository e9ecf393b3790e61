# SPDX-License-Identifier: MIT
#
# Installing and packaging: `cmake --install build` puts the program, its manual page and its
# documents where a Linux tool's belong, `cmake --build build --target uninstall` takes them
# away again, and `cd build && cpack -G DEB` makes a Debian package of the same files.
include(GNUInstallDirs)

# Installing never builds: `cmake --install` installs what the last build made, and so does
# cpack, whose preinstall step would otherwise rebuild the whole tree (every test included)
# before packaging one program.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The directories that installing makes are 0755 whatever the umask, as in a Debian package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS torv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack strips) also drops the compilers' .comment notes, as Debian's own
# packages do.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:torv>\"
        RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"strip could not remove the .comment section of torv\")
      endif()
    endif()")
endif()

# The documents, in CMAKE_INSTALL_DOCDIR (share/doc/torv): the README and what it names.
set(TORV_INSTALLED_DOCS sysop-guide.md sharing.md dos-paths.md reliability.md performance.md
                        formats.md security.md)
list(TRANSFORM TORV_INSTALLED_DOCS PREPEND docs/ OUTPUT_VARIABLE torv_doc_sources)
install(FILES ${torv_doc_sources} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.svg")

# The README, the manual page, copyright and changelog.gz are made while installing:
# cmake/install_docs.cmake.
find_program(TORV_GZIP gzip)
if(NOT TORV_GZIP)
  set(TORV_GZIP "")
endif()
install(CODE "
  set(TORV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(TORV_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
  set(TORV_GZIP \"${TORV_GZIP}\")
  set(TORV_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(TORV_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(TORV_INSTALLED_DOCS \"${TORV_INSTALLED_DOCS}\")")
install(SCRIPT cmake/install_docs.cmake)

# `cmake --install` writes its list of installed files to install_manifest.txt, but so does
# cpack, with the package's paths (/usr/bin/torv...) in place of the installed ones: removing
# what that list names after a cpack run would take away the Debian package's files. This
# list is written only by an install straight into its prefix (no DESTDIR, which cpack always
# sets), under a name that neither writes. Its rule is added once the whole tree is read, so
# that it runs after every other install rule and lists every file.
set(TORV_INSTALL_MANIFEST ${PROJECT_BINARY_DIR}/torv_install_manifest.txt)
function(torv_install_manifest)
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      list(JOIN CMAKE_INSTALL_MANIFEST_FILES \"\\n\" torv_installed)
      file(WRITE \"${TORV_INSTALL_MANIFEST}\" \"\${torv_installed}\\n\")
    endif()")
endfunction()
cmake_language(DEFER CALL torv_install_manifest)

configure_file(cmake/uninstall.cmake.in ${PROJECT_BINARY_DIR}/torv_uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/torv_uninstall.cmake
                  COMMENT "Removing the files of the last cmake --install from this tree")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "torv project")
# The package's contact and Maintainer field; a distributor sets their own.
set(TORV_PACKAGE_MAINTAINER "torv project <torv@example.org>"
    CACHE STRING "The Maintainer of the Debian package, as: name <mail address>")
set(CPACK_PACKAGE_CONTACT "${TORV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORV_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "conference area editor for Quillmar bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION
    "torv edits QMMCONF.DAT, the message conference definitions of a Quillmar
bulletin board, while the board's nodes keep running on the same files.
It is a full-screen editor in a terminal, and a command-line mode that
changes one conference from switches, for scripts and cron. Files are
shared with the nodes through share modes and record locks kept with
open-file-description locks, also over NFS and SMB mounts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The control files (md5sums, control) get 0644 whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
find_program(TORV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TORV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What the program links against on Debian 12; dpkg-shlibdeps would find the same packages
  # with their minimal versions.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libncursesw6, libstdc++6, libtinfo6, zlib1g, libcsv3")
endif()
# `make package_source` packs the sources, without build trees and Git's files.
set(CPACK_SOURCE_GENERATOR TGZ)
# The patterns are read twice (here and by cpack), hence the doubled escape.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
