# Fails when PROGRAM imports a DLL that is not part of Windows itself (the
# C++ run-time, the threads library or the toolkit as DLLs would have to be
# shipped beside it). Prints the DLLs it imports.
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(system
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleacc.dll
  oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll winspool.drv
  ws2_32.dll)
set(names "")
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND names ${dll})
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system AND NOT lower MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which Windows does not have")
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "no imported DLLs found in ${PROGRAM}")
endif()
list(JOIN names ", " shown)
message(STATUS "${PROGRAM} imports: ${shown}")
