# libspng and zlib for the PNG reader: velstra2::spng and velstra2::zlib
# (which also serves the tests' PNG writer).
#
# libspng is linked static, compiled by scripts/spng from Debian's source
# package with its SIMD row filters (Debian's shared build leaves them out)
# for this build's C compiler and C flags, so sanitised and fuzzing builds
# link an instrumented copy. zlib is the system's (zlib1g-dev), except for
# Windows, where scripts/spng builds it static from Debian's source too.
# VELSTRA2_SPNG_DIR names a folder of a ready static libspng (and, for
# Windows, zlib) in its place: include/, lib/.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
set(VELSTRA2_SPNG_DIR "" CACHE PATH "Folder of a static libspng (and zlib for Windows) in place of scripts/spng's")
set(spng_dir ${VELSTRA2_SPNG_DIR})
if(NOT spng_dir)
  set(spng_args ${CMAKE_C_COMPILER} ${CMAKE_AR})
  if(WIN32)
    list(PREPEND spng_args --zlib)
  endif()
  velstra2_build_from_source(spng libspng spng_dir ${spng_args})
endif()

add_library(velstra2_zlib INTERFACE)
add_library(velstra2::zlib ALIAS velstra2_zlib)
if(WIN32)
  target_include_directories(velstra2_zlib SYSTEM INTERFACE ${spng_dir}/include)
  target_link_libraries(velstra2_zlib INTERFACE ${spng_dir}/lib/libz.a)
else()
  find_package(ZLIB REQUIRED)
  target_link_libraries(velstra2_zlib INTERFACE ZLIB::ZLIB)
endif()

add_library(velstra2_spng INTERFACE)
add_library(velstra2::spng ALIAS velstra2_spng)
target_include_directories(velstra2_spng SYSTEM INTERFACE ${spng_dir}/include)
target_compile_definitions(velstra2_spng INTERFACE SPNG_STATIC)
target_link_libraries(velstra2_spng INTERFACE ${spng_dir}/lib/libspng_static.a velstra2::zlib)
if(UNIX)
  target_link_libraries(velstra2_spng INTERFACE m)
endif()
