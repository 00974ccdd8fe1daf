# Makes one compressed manual page: with CLI given, the page PAGE is first
# written from the program's --help text and the sections in EXTRA (by
# MAKER, with NAME, VERSION, DATE, SUMMARY); then PAGE is compressed to GZ
# the reproducible way (gzip -9n: no name, no time stamp).
if(CLI)
  execute_process(COMMAND ${CLI} --help OUTPUT_FILE ${PAGE}.help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CLI} --help failed: ${result}")
  endif()
  execute_process(COMMAND ${MAKER} ${PAGE}.help ${EXTRA} ${PAGE} ${NAME} 1 ${VERSION} ${DATE} ${SUMMARY}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the manual page ${PAGE} could not be made: ${result}")
  endif()
endif()
execute_process(COMMAND gzip -9nc ${PAGE} OUTPUT_FILE ${GZ} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${GZ})
  message(FATAL_ERROR "gzip ${PAGE} failed: ${result}")
endif()
