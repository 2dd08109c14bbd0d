# What `cmake --install` puts under the prefix: the program, the layer
# libraries with a CMake package (find_package(fastatus), then link
# fastatus::fastatus), the public headers of include/fastatus/
# and the message catalogues.
include(CMakePackageConfigHelpers)

install(TARGETS fastatus)
install(TARGETS fastatus_values fastatus_runtime fastatus_ado fastatus_providers
                fastatus_interfaces fastatus_data fastatus_services fastatus_components
                fastatus_status fastatus_usecases fastatus_api fastatus_library
        EXPORT fastatusTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT fastatusTargets NAMESPACE fastatus::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/fastatus)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/fastatusConfig.cmake.in
  ${PROJECT_BINARY_DIR}/fastatusConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/fastatus)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/fastatusConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/fastatusConfig.cmake
              ${PROJECT_BINARY_DIR}/fastatusConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/FindLibCsv.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/fastatus)

# The public headers, written for callers, and nothing of the layers inside.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/fastatus
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

install(DIRECTORY ${FASTATUS_LOCALE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/fastatus/locale)
