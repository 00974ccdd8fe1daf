# What cmake/spng.cmake, cmake/tiff.cmake and cmake/shapelib.cmake share: a
# library built by its script from Debian's source packages (scripts/spng,
# scripts/tiff, scripts/shapelib) with this build's C flags, so sanitised and
# fuzzing builds link an instrumented copy.

# Runs scripts/SCRIPT (building WHAT) with the arguments after `out` and
# then the C flags, and sets `out` to the folder it prints (include/, lib/).
function(velstra2_build_from_source script what out)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_C_FLAGS}")
  execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/${script} ${ARGN} ${flags}
    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${what} could not be built (scripts/${script}, messages above)")
  endif()
  message(STATUS "${what}: ${dir}")
  set(${out} ${dir} PARENT_SCOPE)
endfunction()
