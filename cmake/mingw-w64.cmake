# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: the
# placing pass runs on std::thread). Programs are linked static, so they need
# only the system's DLLs; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELSTRA2_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELSTRA2_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELSTRA2_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VELSTRA2_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELSTRA2_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Headers outside the mingw root too: wxWidgets for MSW lives in a cache of
# its own and is found through its wx-config.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests: the wine command where the wine package is installed,
# the 64-bit loader of wine64 otherwise.
find_program(VELSTRA2_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELSTRA2_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELSTRA2_WINE})
endif()
