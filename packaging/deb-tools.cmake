# Read by cpack before it builds the Debian package. Without dpkg-shlibdeps
# (from dpkg-dev) and file, CPack would quietly leave the library
# dependencies out of the package; refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(path_${tool} ${tool} NO_CACHE)
    if(NOT path_${tool})
      message(FATAL_ERROR "${tool} is missing: scripts/deps installs it")
    endif()
  endforeach()
endif()
