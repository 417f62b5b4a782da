# A Debian package of what `cmake --install` puts in place: `cpack -G DEB` in
# the build folder writes paramconfig_<version>_<arch>.deb (the maintainer is
# PARAM_MAINTAINER, the version the project's). dpkg-shlibdeps
# finds the libraries the program links; the Qt plugin it loads at run time
# (the SQLite driver) is named here, and libsodium (the password hashes), which
# the package must never be installed without.
set(CPACK_PACKAGE_NAME ${PARAM_PROGRAM})
set(CPACK_PACKAGE_VENDOR "ParamConfig")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Parameter configuration software for USB data loggers")
set(CPACK_PACKAGE_DESCRIPTION
    "Prepares USB temperature and humidity data loggers for a trip. Operators
sign in, edit a logger configuration, save it as a profile (a settings text
and a workbook) and write SETTING.txt onto one logger after another.
Administrators manage the operator accounts; key actions are logged.
paramconfig-cli checks profiles and prepares loggers from scripts, with no
display needed.")
set(CPACK_PACKAGE_CONTACT ${PARAM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PARAM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PARAM_HOMEPAGE})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libsodium23")
# Qt's PostgreSQL driver: database mode 3, a site's shared server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, fonts-dejavu-core, libqt6sql6-psql")
# ODBC reaches the database servers of modes 0 and 1; Wayland sessions run the
# program natively with Qt's Wayland plugin (otherwise through XWayland).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-odbc, qt6-wayland")
include(CPack)
