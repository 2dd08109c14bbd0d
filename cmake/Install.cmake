# What `cmake --install` puts under the prefix: the program, the layer
# libraries with a CMake package (find_package(fastatus), then link
# fastatus::fastatus), the headers a caller reaches from fastatus/fastatus.h
# and the message catalogues.
include(CMakePackageConfigHelpers)

install(TARGETS fastatus)
install(TARGETS fastatus_values fastatus_runtime fastatus_ado fastatus_providers
                fastatus_interfaces fastatus_data fastatus_services fastatus_components
                fastatus_status fastatus_usecases fastatus_library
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

# The public header and every header it reaches, found by following the
# includes, so that the installed set is exactly what a caller compiles.
install(FILES ${PROJECT_SOURCE_DIR}/include/fastatus/fastatus.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fastatus)
file(STRINGS ${PROJECT_SOURCE_DIR}/include/fastatus/fastatus.h pending REGEX "^#include \"")
set(reached)
while(pending)
  list(POP_FRONT pending line)
  string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
  if(header IN_LIST reached OR NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${header})
    continue()
  endif()
  list(APPEND reached ${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} includes REGEX "^#include \"")
  list(APPEND pending ${includes})
endwhile()
foreach(header ${reached})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fastatus/${folder})
endforeach()

install(DIRECTORY ${FASTATUS_LOCALE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/fastatus/locale)
