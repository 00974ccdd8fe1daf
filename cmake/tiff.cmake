# libtiff for the TIFF heightmap reader: velstra2::tiff.
#
# libtiff is linked static, compiled by scripts/tiff from Debian's source
# package with zlib alone (Deflate, and the built-in LZW and PackBits) for
# this build's compilers and C flags, so sanitised and fuzzing builds link an
# instrumented copy. zlib is velstra2::zlib (cmake/spng.cmake): the system's,
# or for Windows the static one scripts/spng builds. VELSTRA2_TIFF_DIR names
# a folder of a ready static libtiff in its place: include/, lib/.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
set(VELSTRA2_TIFF_DIR "" CACHE PATH "Folder of a static libtiff in place of scripts/tiff's")
set(tiff_dir ${VELSTRA2_TIFF_DIR})
if(NOT tiff_dir)
  set(tiff_args ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${CMAKE_AR})
  if(WIN32)
    list(PREPEND tiff_args --zlib ${spng_dir})
  endif()
  velstra2_build_from_source(tiff libtiff tiff_dir ${tiff_args})
endif()

add_library(velstra2_tiff INTERFACE)
add_library(velstra2::tiff ALIAS velstra2_tiff)
target_include_directories(velstra2_tiff SYSTEM INTERFACE ${tiff_dir}/include)
target_link_libraries(velstra2_tiff INTERFACE ${tiff_dir}/lib/libtiff.a velstra2::zlib)
if(UNIX)
  target_link_libraries(velstra2_tiff INTERFACE m)
endif()
