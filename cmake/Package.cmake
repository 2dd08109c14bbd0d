# The Debian package: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does both) makes
# fastatus_<version>-1_<arch>.deb from what cmake/Install.cmake installs (the
# program, the message catalogues, the static libraries, the headers and the
# CMake package) and the service files of packaging/: the systemd unit, the
# sysusers.d file of its system user and the settings in /etc/fastatus. The
# maintainer scripts and the conffiles list are in packaging/debian/.
#
# The service files sit at absolute system paths, so they belong to the
# component `service`, which a plain `cmake --install` leaves out; the
# package takes every component into one .deb.
#
# Inside another project (add_subdirectory, FetchContent) the package and its
# CPack settings are that project's business.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(FASTATUS_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${FASTATUS_PACKAGING_DIR}/fastatus.service
        DESTINATION /usr/lib/systemd/system
        COMPONENT service EXCLUDE_FROM_ALL)
install(FILES ${FASTATUS_PACKAGING_DIR}/fastatus.sysusers
        DESTINATION /usr/lib/sysusers.d RENAME fastatus.conf
        COMPONENT service EXCLUDE_FROM_ALL)
# Root's and the group's only: it may hold a database password. The group
# becomes fastatus in the postinst, once the user exists.
install(FILES ${FASTATUS_PACKAGING_DIR}/fastatus.env
        DESTINATION /etc/fastatus
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
        COMPONENT service EXCLUDE_FROM_ALL)

set(FASTATUS_PACKAGE_MAINTAINER "fastatus maintainers <maintainers@users.noreply.c-seed-7795ef1a.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME fastatus)
set(CPACK_PACKAGE_VENDOR "fastatus maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "usage statuses of fixed assets: program, service and C++ library")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The usage statuses of fixed assets (in use, idle, leased, ...) kept as a hierarchical\n"
  "code tree in a relational table (SQLite, PostgreSQL, or any database with an ODBC\n"
  "driver). This package holds the fastatus command line, its HTTP service as the\n"
  "systemd unit fastatus.service (not enabled on install; settings in /etc/fastatus),\n"
  "and the C++ library: static libraries, headers and a CMake package.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# One package holding every component, the service files included (this file
# comes after every install rule, so the list is whole).
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_PACKAGE_NAME fastatus)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FASTATUS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links (libpq, unixODBC, SQLite, Boost.Locale,
# libcsv, the C++ runtime) come from dpkg-shlibdeps; adduser makes the user
# where systemd-sysusers is missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# The ODBC drivers and database server some descriptors need, and what a
# caller of the library needs to link it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
  "postgresql, libsqliteodbc, odbc-postgresql, libsqlite3-dev, unixodbc-dev, libpq-dev, libboost-locale-dev, libcsv-dev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${FASTATUS_PACKAGING_DIR}/debian/conffiles
  ${FASTATUS_PACKAGING_DIR}/debian/postinst
  ${FASTATUS_PACKAGING_DIR}/debian/prerm
  ${FASTATUS_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The program finds its catalogues under the prefix it was configured with,
# so a .deb (installed under /usr) needs a build configured for /usr.
set(CPACK_FASTATUS_CONFIGURED_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackagePrefixCheck.cmake)

include(CPack)
