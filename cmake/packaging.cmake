# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   bin/qvn, its manual page and bash completion, share/doc/qvn/
#            (README, LICENSE, and the Debian copyright and changelog);
#            `cpack -G DEB` from the dev build makes qvn_VERSION_ARCH.deb.
#   Windows: qvn-builder.exe, qvn.exe, README.md and LICENSE side by side at
#            the top of the prefix; `cpack -G ZIP` zips them.
if(WIN32)
  foreach(program IN ITEMS qvn-builder qvn)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION .)
    endif()
  endforeach()
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME qvn-builder-${PROJECT_VERSION}-win64)
elseif(TARGET qvn)
  include(GNUInstallDirs)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qvn)
  install(TARGETS qvn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QVN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${QVN_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME qvn)
  install(FILES README.md LICENSE ${QVN_DEBIAN_COPYRIGHT} ${QVN_DEBIAN_CHANGELOG} DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME qvn)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are those of the shared libraries qvn links (libc,
  # libstdc++, zlib, ...), as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVN_MAINTAINER}")
endif()

set(CPACK_PACKAGE_NAME qvn)
set(CPACK_PACKAGE_VENDOR "the QVN Builder developers")
set(CPACK_PACKAGE_CONTACT "${QVN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archiver for .qvn files (gzip-compressed record streams)")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "qvn packs files and folders into one .qvn archive and unpacks it again."
  "An archive is a single gzip member holding a flat stream of folder and"
  "file records. qvn packs on several threads, reads damaged or cut archives"
  "as far as they go, and never extracts anything outside the folder it was"
  "given.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
