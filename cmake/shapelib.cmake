# shapelib for the shapefile reader: velstra2::shapelib.
#
# shapelib is linked static, its C library alone (shpopen.c, dbfopen.c,
# safileio.c) compiled by scripts/shapelib from Debian's source package for
# this build's C compiler and C flags, so sanitised and fuzzing builds link
# an instrumented copy. It is built with a 64-bit SAOffset, which whatever
# includes shapefil.h must see alike: the definition comes with the target.
# VELSTRA2_SHAPELIB_DIR names a folder of a ready static shapelib built so
# in its place: include/shapefil.h, lib/libshp.a.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
set(VELSTRA2_SHAPELIB_DIR "" CACHE PATH "Folder of a static shapelib in place of scripts/shapelib's")
set(shapelib_dir ${VELSTRA2_SHAPELIB_DIR})
if(NOT shapelib_dir)
  velstra2_build_from_source(shapelib shapelib shapelib_dir ${CMAKE_C_COMPILER} ${CMAKE_AR})
endif()

add_library(velstra2_shapelib INTERFACE)
add_library(velstra2::shapelib ALIAS velstra2_shapelib)
target_include_directories(velstra2_shapelib SYSTEM INTERFACE ${shapelib_dir}/include)
target_compile_definitions(velstra2_shapelib INTERFACE "SAOffset=unsigned long long")
target_link_libraries(velstra2_shapelib INTERFACE ${shapelib_dir}/lib/libshp.a)
