# The Debian package: `cpack -G DEB` in the build folder. Shared libraries
# become dependencies through dpkg-shlibdeps; what ORVO starts or loads at run
# time (R, TeX Live, Qt's SQLite driver) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR Kelgard)
set(CPACK_PACKAGE_CONTACT "${ORVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runner for statistical programs written in R")
set(CPACK_PACKAGE_DESCRIPTION
    "ORVO runs statistical applications written in R, each delivered as one
program package (.kel): forms filled by the user and by R, R scripts with a
progress bar, LaTeX reports compiled to PDF, and conditions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "r-base-core, libqt5sql5-sqlite, texlive-latex-base, texlive-latex-recommended, texlive-latex-extra, cm-super, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "texlive-lang-french, pandoc")
include(CPack)
