# The generated pieces of the programs' Windows resources: each program's
# application manifest, whose identity names the processor the build is
# for, and the version and holder their version information shows, which
# the installer shows too.

# The project's version as Windows writes it, four numbers; the parts the
# project version leaves out are 0.
set(numbers "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND numbers 0)
  else()
    list(APPEND numbers ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN numbers "." VELSTRA2_WINDOWS_VERSION)
unset(numbers)
set(VELSTRA2_COMPANY "The Velstra2 developers")
set(VELSTRA2_COPYRIGHT "Copyright (C) 2026 The Velstra2 developers")

# Windows' name for a processor as CMake names it (CMAKE_SYSTEM_PROCESSOR).
function(velstra2_windows_architecture processor out)
  string(TOLOWER "${processor}" name)
  if(name MATCHES "^(x86_64|amd64|x64)$")
    set(${out} amd64 PARENT_SCOPE)
  elseif(name MATCHES "^(i[3-6]86|x86)$")
    set(${out} x86 PARENT_SCOPE)
  elseif(name MATCHES "^(aarch64|arm64)$")
    set(${out} arm64 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no Windows manifest architecture is known for the processor \"${processor}\"")
  endif()
endfunction()

# Writes velstra2.manifest, velstra2-cli.manifest and resource_version.h
# into `dir` for a build for `processor`; the resource scripts beside this
# file find them through the include folder `dir`.
function(velstra2_windows_resource_files processor dir)
  velstra2_windows_architecture("${processor}" VELSTRA2_WINDOWS_ARCHITECTURE)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  foreach(program velstra2 velstra2-cli)
    configure_file(${here}/${program}.manifest.in ${dir}/${program}.manifest @ONLY)
  endforeach()
  string(REPLACE "." "," VELSTRA2_VERSION_NUMBERS ${VELSTRA2_WINDOWS_VERSION})
  configure_file(${here}/resource_version.h.in ${dir}/resource_version.h @ONLY)
endfunction()
