# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): refuses a
# .deb from a build whose program would look for its message catalogues
# outside /usr.
if(CPACK_GENERATOR STREQUAL "DEB"
   AND NOT CPACK_FASTATUS_CONFIGURED_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "The .deb installs under ${CPACK_PACKAGING_INSTALL_PREFIX}, but this build was "
    "configured with CMAKE_INSTALL_PREFIX=${CPACK_FASTATUS_CONFIGURED_PREFIX}: configure it with "
    "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} (scripts/package.sh does).")
endif()
