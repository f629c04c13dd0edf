# The version of every program comes from project(... VERSION ...) alone: it is written into
# ctrlscope_version.h in the build tree, which both the programs' code and their version
# resources include.
set(CTRLSCOPE_COPYRIGHT "Copyright (c) the ctrlscope developers")
configure_file("${CMAKE_SOURCE_DIR}/resources/ctrlscope_version.h.in"
               "${CMAKE_BINARY_DIR}/generated/ctrlscope_version.h" @ONLY)
add_library(ctrlscope_version INTERFACE)
target_include_directories(ctrlscope_version INTERFACE "${CMAKE_BINARY_DIR}/generated")

# add_version_resource(TARGET "Description") gives the program TARGET a VERSIONINFO resource:
# the project's version, the description (what Explorer's Properties shows as the file's
# description), TARGET as its internal name and TARGET.exe as its original file name. The
# program's code can include "ctrlscope_version.h" too, for CTRLSCOPE_VERSION and its parts.
function(add_version_resource target description)
  set(VERSION_DESCRIPTION "${description}")
  set(VERSION_INTERNAL_NAME "${target}")
  set(VERSION_ORIGINAL_FILENAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  set(rc "${CMAKE_BINARY_DIR}/generated/${target}-version.rc")
  configure_file("${CMAKE_SOURCE_DIR}/resources/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  # The resource compiler reports no included headers, so a new version rebuilds it by this.
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/generated/ctrlscope_version.h")
  target_link_libraries(${target} PRIVATE ctrlscope_version)
endfunction()
