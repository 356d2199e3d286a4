# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   component qvn: bin/qvn, its manual page and bash completion,
#            share/doc/qvn/ (README, LICENSE, and the Debian copyright and
#            changelog); component qvn-builder, when the Qt window is built:
#            bin/qvn-builder, its menu entry, MIME type and icons
#            (desktop/), and share/doc/qvn-builder/. `cpack -G DEB` from the
#            dev build makes one package of each: qvn_VERSION_ARCH.deb, with
#            no Qt in it, and qvn-builder_VERSION_ARCH.deb.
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
  install(TARGETS qvn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qvn)
  install(FILES ${QVN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qvn)
  install(FILES ${QVN_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME qvn COMPONENT qvn)
  install(FILES README.md LICENSE doc/format.md ${QVN_DEBIAN_COPYRIGHT} ${QVN_DEBIAN_CHANGELOG} DESTINATION ${doc_dir}
          COMPONENT qvn)
  set(CPACK_COMPONENTS_ALL qvn)
  if(TARGET qvn-builder)
    # The window installs itself (qt_shell/) and its desktop files
    # (desktop/); Debian wants a copyright and a changelog in every package.
    install(FILES ${QVN_DEBIAN_COPYRIGHT} ${QVN_DEBIAN_CHANGELOG}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qvn-builder COMPONENT qvn-builder)
    list(APPEND CPACK_COMPONENTS_ALL qvn-builder)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SOURCE qvn)
  set(CPACK_DEBIAN_QVN_PACKAGE_NAME qvn)
  set(CPACK_DEBIAN_QVN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_QVN-BUILDER_PACKAGE_NAME qvn-builder)
  set(CPACK_DEBIAN_QVN-BUILDER_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are those of the shared libraries each program links
  # (libc, libstdc++, zlib, and Qt's for the window), as dpkg-shlibdeps
  # finds them. Qt's libraries only recommend their platform plugins, and
  # without them the window cannot open on any display: the window's
  # package depends on them itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_QVN-BUILDER_PACKAGE_DEPENDS "qt6-qpa-plugins")
  # The window takes its icon from the hicolor theme, where it is an SVG:
  # Qt reads that through the plugins of its SVG library.
  set(CPACK_DEBIAN_QVN-BUILDER_PACKAGE_RECOMMENDS "libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVN_MAINTAINER}")
endif()

set(CPACK_PACKAGE_NAME qvn)
set(CPACK_PACKAGE_VENDOR "the QVN Builder developers")
set(CPACK_PACKAGE_CONTACT "${QVN_MAINTAINER}")
# Each package's description begins with its own summary line. CPack would
# put CPACK_PACKAGE_DESCRIPTION_SUMMARY before every one of them unless it
# is CPack's default, so it is left at that.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "archiver for .qvn files (gzip-compressed record streams)"
  "qvn packs files and folders into one .qvn archive and unpacks it again."
  "An archive is a single gzip member holding a flat stream of folder and"
  "file records. qvn packs on several threads, reads damaged or cut archives"
  "as far as they go, and never extracts anything outside the folder it was"
  "given.")
set(CPACK_COMPONENT_QVN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
string(JOIN "\n" CPACK_COMPONENT_QVN-BUILDER_DESCRIPTION
  "desktop window for packing and extracting .qvn archives"
  "QVN Builder packs the files and folders dropped on its list into one .qvn"
  "archive, shows what an archive holds and extracts all of it or a"
  "selection, with a progress bar and a Cancel button. A double click on an"
  "archive in the file manager opens it there.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
